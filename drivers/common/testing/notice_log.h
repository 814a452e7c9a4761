// Test builds of the drivers only: the notices a driver showed, kept for the
// tests to read.
#pragma once
#include <windows.h>

// Keeps one notice (up to 64 KB of them in all).
void KeepNotice(const char* text);
// Copies the notices kept since the library was loaded, one a line, into
// buffer (cut to size, zero-ended); answers their whole length.
DWORD CopyShownNotices(char* buffer, DWORD size);
