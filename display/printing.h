// Printing the layout picture and texts on the default printer, and the
// printer choice that sets the default printer.
#pragma once
#include <windows.h>

#include "display/dib.h"

extern char PrinterDeviceName[64];  // of the last printer DC made
extern char PrinterPort[64];
extern HWND PrintingDialog;  // the "Printing" dialog while a job runs
extern BOOL PrintAbort;      // set by the dialog's Cancel
extern int PrintLineHeight;  // of the text being printed
extern int PrintLinesPerPage;

// Forgets the printer and any job state.
void ResetPrintingState();

// The main window's picture on the printer: 1 printed, 0 failed (reported).
int PrintLayout(HWND mainWindow);
// 0 printed (or cancelled); -1 no DIB; -2 an unusable DIB; -3 the document
// could not be started; -4 the page could not be ended; -5 the document
// could not be ended; -6 no printer; -7 a band could not be drawn.
int PrintDib(PackedDib* dib, int width, int height, const char* docName);
// The part of the picture that falls into band: 0, or -7 after the message.
int StretchBand(HDC dc, const RECT* printRect, const RECT* band, BOOL text, BOOL graphics,
                const BITMAPINFOHEADER* header, const BYTE* pixels);
// The default printer ([windows] device), or null after "Cannot Print".
HDC GetDefaultPrinterDC();
// The page width, and the height that keeps the picture's proportions.
void GetPrintRect(HDC dc, RECT* rect, int dibWidth, int dibHeight);
// 0 chosen, -1 cancelled, -2 no device settings returned.
int ChoosePrinter(HWND owner);
// Prints text, one printed line per text line, in pages.
void PrintTextReport(HWND owner, const char* text);
// One page of lineCount lines from text: the position after them, or null
// when the page could not be started or ended.
const char* PrintTextLines(HDC dc, const char* text, int lineCount);

BOOL CALLBACK PrintAbortProc(HDC dc, int code);
INT_PTR CALLBACK PrintingDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
UINT_PTR CALLBACK PrintDlgHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
