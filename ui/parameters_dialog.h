// The run parameters dialog, the About box and the one-line text entry.
#pragma once
#include <windows.h>

// "PARAMETERS": the eleven numbers, ten switches and the driver choice,
// written to both configuration files on OK.
INT_PTR CALLBACK ParametersDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// "ABOUTBOX": the version and the driver in use.
INT_PTR CALLBACK AboutDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Size of the buffer EnterString works on.
constexpr int EnterStringSize = 254;
// Asks for one line over the main window. buffer (EnterStringSize bytes)
// holds the title, optionally a line feed and the initial text; it comes
// back holding the text typed (at most 253 characters). When the template
// cannot be loaded, string 111 is shown and the buffer is left as it was.
void EnterString(char* buffer);
// lParam is the buffer; only OK closes the dialog.
INT_PTR CALLBACK EnterStringDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// The driver line of the About box: "Simulation Only" without a hardware
// driver, else "With " and the library's name with its kind.
void AboutDriverLine(char* line, int size);
