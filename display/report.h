// The layout information report: a modeless window listing the layout's
// sections and devices as framed text tables, the same text kept in one
// growing memory block for the clipboard and the printer.
#pragma once
#include <windows.h>

extern HWND DevInfoWindow;     // the report window, or null
extern HWND DevInfoList;       // its list box
extern HGLOBAL DevInfoText;    // the report text, or null
extern SIZE_T DevInfoTextUsed;  // characters, CR LF included

void ResetReportState();  // forgets the window, frees the text
void FreeDevInfoText();

HWND CreateDevInfoWin(HINSTANCE instance, HWND owner);
void AddDevInfoLine(const char* text);
void FillDevInfo();
INT_PTR CALLBACK DevInfoDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The "Global Information" command: the window once, then the report.
void ShowGlobalInfo(HINSTANCE instance, HWND mainWindow);
