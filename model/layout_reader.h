// The layout file reader: versions 1.0, 1.4, 1.6 and 1.8, what it checks and
// what it rebuilds.
#pragma once
#include <windows.h>

// Results of LoadLayoutFile.
constexpr int LOAD_OK = 0;
constexpr int LOAD_CANNOT_OPEN = -1;
constexpr int LOAD_INCOHERENT = -2;
constexpr int LOAD_NO_MEMORY = -3;
constexpr int LOAD_NAME_TOO_LONG = -5;

// Limits of the reader.
constexpr int FILE_MAX_ITINERARIES = 80;
constexpr int FILE_MAX_NAME_BYTES = 32;  // name and its terminating zero

// Set by the start-up when a layout was named on the command line: the next
// LoadLayoutFile opens LayoutPath instead of the Open dialog's choice.
extern BOOL LayoutFileGiven;
// The connection state when the layout was saved (or when the file command began).
extern BOOL ConnectionAtSave;
// The driver the layout's configuration text names ("undef" when none).
extern char LayoutDriverName[128];
// The view extent in pixels that the chunks grow while reading (320 x 320 first).
extern int ViewExtentWidth;
extern int ViewExtentHeight;
void GrowViewExtent(int width, int height);
// The picture size that the last LoadBackgroundBmp found.
extern int BackgroundBmpWidth;
extern int BackgroundBmpHeight;

int LoadLayoutFile(HWND window);
// LoadLayoutFile's steps for a given path.
int ReadLayoutFileAt(const char* path, HWND window);
int ReadLayoutBody(HANDLE file);
int ReadLayoutBody10(HANDLE file);
HBITMAP LoadBackgroundBmp(HWND window, HANDLE file);
// Position (1 based) of a 1.0 section number in the rebuilt sections, 0 for
// 0 or a number not found.
int SectIndexOfId(int oldNumber);
