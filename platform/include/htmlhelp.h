// The compiled-help viewer (absent here: loading it fails).
#pragma once
#include "windef.h"

// Commands of HtmlHelpA (hhctrl.ocx, loaded at run time by the program).
#define HH_DISPLAY_TOPIC 0x0000
#define HH_DISPLAY_TOC 0x0001
#define HH_DISPLAY_INDEX 0x0002
#define HH_DISPLAY_SEARCH 0x0003
#define HH_HELP_CONTEXT 0x000F
typedef HWND(WINAPI* HTMLHELPPROCA)(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData);
