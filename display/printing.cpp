// Printing the layout picture (escapes, in bands where the printer bands)
// and texts (documents and pages), with the "Printing" dialog and its Cancel.
#include "display/printing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/layout_file.h"
#include "resources/ids.h"
#include "model/config.h"
#include "ui/messages.h"

// GetDefaultPrinterDC fills the device name and the port, and PrintingDlgProc reads them when the
// dialog opens. A job therefore has to get its printer DC before it opens the dialog.
char PrinterDeviceName[64];
char PrinterPort[64];
HWND PrintingDialog;
BOOL PrintAbort;
int PrintLineHeight;
int PrintLinesPerPage;

void ResetPrintingState() {
  PrinterDeviceName[0] = 0;
  PrinterPort[0] = 0;
  PrintingDialog = nullptr;
  PrintAbort = FALSE;
  PrintLineHeight = 0;
  PrintLinesPerPage = 0;
}

namespace {

// Cuts a text that is too long and ends it with a zero; a null text becomes an empty one.
void CopyText(char* out, size_t size, const char* text) {
  snprintf(out, size, "%s", text ? text : "");
}

// The dialog from the program's own resources, owned by owner.
HWND OpenPrintingDialog(HWND owner, const char* docName) {
  // WM_INITDIALOG runs inside this call, while PrintingDialog is still null. The dialog is
  // modeless, so the job goes on while it is shown.
  HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), "Printing", owner, PrintingDlgProc, 0);
  if (!dialog)
    return nullptr;
  PrintingDialog = dialog;
  char title[64];
  snprintf(title, sizeof title, "Printing '%.31s'", docName);
  SetDlgItemTextA(dialog, PRINTING_TITLE, title);
  ShowWindow(dialog, SW_SHOW);
  return dialog;
}

// Cancel destroys the dialog itself.
void ClosePrintingDialog() {
  // After Cancel the handle is already null. IsWindow covers a dialog that went down together with
  // its owner window.
  if (PrintingDialog && IsWindow(PrintingDialog))
    DestroyWindow(PrintingDialog);
  PrintingDialog = nullptr;
}

void SetStatus(const char* text) {
  if (PrintingDialog)
    SetDlgItemTextA(PrintingDialog, PRINTING_STATUS, text);
}

// QUERYESCSUPPORT takes the number of the escape in question as its input data; a positive answer
// means that the driver has it.
BOOL Supports(HDC dc, int escape) {
  return Escape(dc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), nullptr) > 0;
}

// A DIB the printer can take: a plain header of a sensible size.
bool UsableDib(const PackedDib* dib) {
  // A negative height is accepted because it marks a top-down DIB; callers take its absolute
  // value.
  const BITMAPINFOHEADER& h = dib->header;
  return h.biSize >= sizeof(BITMAPINFOHEADER) && h.biWidth > 0 && h.biHeight != 0 && h.biPlanes == 1;
}

}  // namespace

// Splits the default printer entry, which has the form device,driver,port. The first cut is at the
// comma alone, so "Office Printer,winspool,Ne00:" keeps the space in its device name. If a part is
// missing, no DC is made and the message appears. The caller deletes the DC.
HDC GetDefaultPrinterDC() {
  char entry[64];
  GetProfileStringA("windows", "device", "", entry, sizeof entry);
  char* rest = nullptr;
  char* device = strtok_r(entry, ",", &rest);
  char* driver = device ? strtok_r(nullptr, ", ", &rest) : nullptr;
  char* port = driver ? strtok_r(nullptr, ", ", &rest) : nullptr;
  HDC dc = nullptr;
  if (device && driver && port) {
    CopyText(PrinterDeviceName, sizeof PrinterDeviceName, device);
    CopyText(PrinterPort, sizeof PrinterPort, port);
    dc = CreateDCA(driver, device, port, nullptr);
  }
  if (!dc)
    MsgBoxPrint(IDS_CANNOT_PRINT);
  return dc;
}

// The height follows from the page width, the picture's proportions and both resolutions. A page
// 4800 dots wide at 600 by 600 dpi gives an 800 x 400 picture 4800 * 400 * 600 / (600 * 800) =
// 2400 rows; at 300 dpi vertically it would be 1200. The products can pass 32 bits, hence long
// long.
void GetPrintRect(HDC dc, RECT* rect, int dibWidth, int dibHeight) {
  long long w = GetDeviceCaps(dc, HORZRES);
  long long dx = GetDeviceCaps(dc, LOGPIXELSX), dy = GetDeviceCaps(dc, LOGPIXELSY);
  long long h = dibWidth > 0 && dx > 0 ? w * dibHeight * dy / (dx * dibWidth) : 0;
  *rect = RECT{0, 0, LONG(w), LONG(h)};
}

// Maps the band back to picture pixels by the scale of the whole print rectangle, so neighbouring
// bands meet without a gap. With 800 x 400 pixels on 4800 x 2400 dots the scale is 6: a band from
// row 600 to 1200 takes picture rows 100 to 200.
int StretchBand(HDC dc, const RECT* printRect, const RECT* band, BOOL text, BOOL graphics,
                const BITMAPINFOHEADER* header, const BYTE* pixels) {
  (void)text;
  if (!graphics)
    return 0;
  int dibW = header->biWidth, dibH = std::abs(header->biHeight);
  double sx = double(printRect->right - printRect->left) / dibW;
  double sy = double(printRect->bottom - printRect->top) / dibH;
  RECT dst;
  // A band beside or below the picture has nothing to draw and counts as done, as does a print
  // rectangle without width or height.
  if (sx <= 0 || sy <= 0 || !IntersectRect(&dst, band, printRect))
    return 0;
  int left = int((dst.left - printRect->left) / sx + 0.5);
  int right = int((dst.right - dst.left) / sx + left + 0.5);
  int top = int((dst.top - printRect->top) / sy + 0.5);
  int bottom = int((dst.bottom - dst.top) / sy + top + 0.5);
  // The source row is counted from the bottom of a bottom-up DIB, so the band's lower edge is
  // subtracted from the height.
  int lines = StretchDIBits(dc, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, left, dibH - bottom,
                            right - left, bottom - top, pixels, reinterpret_cast<const BITMAPINFO*>(header),
                            DIB_RGB_COLORS, SRCCOPY);
  if (lines == 0 || lines == int(GDI_ERROR)) {
    MsgBoxPrint(IDS_CANNOT_PRINT);
    return -7;
  }
  return 0;
}

// The DC comes first, then the dialog, the abort procedure and the document; every later exit has
// to close the dialog and delete the DC. Width and height only set the proportions on paper, while
// the pixels are read by the header's own size. The DIB stays the caller's.
int PrintDib(PackedDib* dib, int width, int height, const char* docName) {
  if (!dib)
    return -1;
  if (!UsableDib(dib))
    return -2;
  const BYTE* pixels = GetDibPixels(dib);
  HDC dc = GetDefaultPrinterDC();  // says "Cannot Print" when there is none
  if (!dc)
    return -6;
  SetStretchBltMode(dc, COLORONCOLOR);
  RECT printRect;
  GetPrintRect(dc, &printRect, width, height);

  OpenPrintingDialog(GetFocus(), docName);
  PrintAbort = FALSE;
  // The abort procedure keeps the dialog's Cancel alive between bands.
  SetAbortProc(dc, PrintAbortProc);
  if (Escape(dc, STARTDOC, int(strlen(docName)), docName, nullptr) <= 0) {
    MsgBoxPrint(IDS_CANNOT_PRINT);
    ClosePrintingDialog();
    DeleteDC(dc);
    return -3;
  }

  int result = 0;
  // A banding driver hands out the page piece by piece, and each NEXTBAND also sends the piece
  // before it. An empty rectangle ends the page.
  if (Supports(dc, NEXTBAND)) {
    BOOL bandInfo = Supports(dc, BANDINFO);
    // Both flags start as TRUE, so a driver without BANDINFO gets the picture in each band.
    BANDINFOSTRUCT info{TRUE, TRUE, printRect};
    RECT band;
    for (;;) {
      // A cancel also makes NEXTBAND fail. It is no error, so it brings no message and the result
      // stays 0.
      if (Escape(dc, NEXTBAND, 0, nullptr, &band) <= 0) {
        if (!PrintAbort) {
          MsgBoxPrint(IDS_CANNOT_PRINT);
          result = -4;
        }
        break;
      }
      if (IsRectEmpty(&band))
        break;
      if (bandInfo) {
        BANDINFOSTRUCT in = info;
        Escape(dc, BANDINFO, sizeof in, reinterpret_cast<LPCSTR>(&in), &info);
      }
      SetStatus("Printing ...");
      result = StretchBand(dc, &printRect, &band, info.fText, info.fGraphics, &dib->header, pixels);
      if (result != 0)
        break;  // a failed band fails the job
    }
  } else {
    char status[128] = "";
    LoadStringA(ResourceInstance, IDS_SENDING_BITMAP, status, sizeof status);
    SetStatus(status);
    // Without banding the whole print rectangle is the one band, and NEWFRAME then ends the page.
    result = StretchBand(dc, &printRect, &printRect, TRUE, TRUE, &dib->header, pixels);
    if (result == 0 && Escape(dc, NEWFRAME, 0, nullptr, nullptr) <= 0 && !PrintAbort) {
      MsgBoxPrint(IDS_CANNOT_PRINT);
      result = -4;
    }
  }

  // ENDDOC would send a half-finished page, so a cancelled or failed job is aborted instead.
  if (PrintAbort || result != 0) {
    Escape(dc, ABORTDOC, 0, nullptr, nullptr);
  } else if (Escape(dc, ENDDOC, 0, nullptr, nullptr) <= 0) {
    MsgBoxPrint(IDS_CANNOT_PRINT);
    result = -5;
  }
  ClosePrintingDialog();
  DeleteDC(dc);
  return result;
}

// Takes the client area in screen coordinates, prints that picture and frees it. A cancelled job
// also answers 1, because PrintDib answers 0 for it.
int PrintLayout(HWND mainWindow) {
  RECT r;
  GetClientRect(mainWindow, &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  ClientToScreen(mainWindow, &corners[0]);
  ClientToScreen(mainWindow, &corners[1]);
  RECT screen{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  PackedDib* dib = CaptureScreenDib(&screen);
  int result = dib ? PrintDib(dib, dib->header.biWidth, std::abs(dib->header.biHeight), "TRAIN") : -1;
  if (!dib)
    MsgBoxPrint(IDS_CANNOT_PRINT);
  FreeDib(dib);
  return result == 0 ? 1 : 0;
}

// The choice takes effect through the default printer entry that GetDefaultPrinterDC reads at the
// next job.
int ChoosePrinter(HWND owner) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner;
  pd.Flags = PD_PRINTSETUP | PD_RETURNDC | PD_ENABLESETUPHOOK;
  pd.lpfnSetupHook = PrintDlgHook;
  BOOL chosen = PrintDlgA(&pd);
  int result = -1;
  if (chosen && pd.hDevNames) {
    auto* names = static_cast<const char*>(GlobalLock(pd.hDevNames));
    auto* dn = reinterpret_cast<const DEVNAMES*>(names);
    char driver[33], device[33], port[33];
    // The DEVNAMES offsets count characters from the start of the block, so the names are copied
    // while it is locked.
    snprintf(driver, sizeof driver, "%.32s", names + dn->wDriverOffset);
    snprintf(device, sizeof device, "%.32s", names + dn->wDeviceOffset);
    snprintf(port, sizeof port, "%.32s", names + dn->wOutputOffset);
    GlobalUnlock(pd.hDevNames);
    char current[64];
    GetProfileStringA("windows", "device", "", current, sizeof current);
    if (char* comma = strchr(current, ','))
      *comma = 0;
    // The entry is cut at its first comma so that only device names are compared, without regard
    // to case. The same device again writes nothing.
    if (lstrcmpiA(device, current) != 0) {
      char entry[3 * 33 + 3];
      snprintf(entry, sizeof entry, "%s,%s,%s", device, driver, port);
      WriteProfileStringA("windows", "device", entry);
    }
  }
  if (chosen)
    result = pd.hDevMode ? 0 : -2;
  // The program prints on the default printer: nothing returned is kept.
  if (pd.hDC)
    DeleteDC(pd.hDC);
  // PrintDlg leaves both memory blocks to the caller, so they are freed here.
  if (pd.hDevMode)
    GlobalFree(pd.hDevMode);
  if (pd.hDevNames)
    GlobalFree(pd.hDevNames);
  return result;
}

// Needs PrintLineHeight, which PrintTextReport sets. With no lines asked for, no page is started
// and the position comes back unchanged.
const char* PrintTextLines(HDC dc, const char* text, int lineCount) {
  if (lineCount <= 0)
    return text;
  if (StartPage(dc) <= 0)
    return nullptr;
  const char* p = text;
  for (int i = 0; i < lineCount && *p; ++i) {
    char line[256];
    int n = 0;
    // Carriage returns are dropped. Characters after the 255th are skipped up to the line's end,
    // so a long line doesn't spill into the next.
    for (; *p && *p != '\n'; ++p)
      if (*p != '\r' && n < 255)
        line[n++] = *p;
    if (*p == '\n')
      ++p;
    TextOutA(dc, 0, PrintLineHeight * i, line, n);
  }
  if (EndPage(dc) <= 0)
    return nullptr;
  return p;
}

void PrintTextReport(HWND owner, const char* text) {
  if (!text)
    return;
  // The text after the last newline counts as a line too, even when it is empty: "a\nb\n" has
  // three.
  int lines = 1 + int(std::count(text, text + strlen(text), '\n'));
  HDC dc = GetDefaultPrinterDC();  // says "Cannot Print" when there is none
  if (!dc)
    return;
  HFONT font = CreateFontA(0, 0, 0, 0, 100, 0, 0, 0, DEFAULT_CHARSET, OUT_RASTER_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, FIXED_PITCH, "Courier New");
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  PrintAbort = FALSE;
  SetAbortProc(dc, PrintAbortProc);
  char name[PathSize + 16];
  snprintf(name, sizeof name, "%s Layout Info", LayoutFileName);
  DOCINFOA doc{sizeof doc, name, nullptr, nullptr, 0};
  if (StartDocA(dc, &doc) <= 0) {
    MsgBoxPrint(IDS_CANNOT_PRINT);
  } else {
    OpenPrintingDialog(owner, name);
    // PrintAbortProc dispatches messages during the job, so the owner is disabled to keep the user
    // from working in it meanwhile.
    if (owner)
      EnableWindow(owner, FALSE);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    PrintLineHeight = std::max(1, int(tm.tmHeight + tm.tmExternalLeading));
    // At least one line a page, however small the page.
    PrintLinesPerPage = std::max(1, GetDeviceCaps(dc, VERTRES) / PrintLineHeight - 1);
    // The last page takes the remainder. With 65 lines a page, 131 lines give three pages, the
    // last with one line; 130 also give three, but the last has none and the loop ends before
    // starting a blank page.
    int pages = lines / PrintLinesPerPage + 1;
    const char* at = text;
    bool failed = false;
    for (int page = 0; page < pages; ++page) {
      int n = page == pages - 1 ? lines % PrintLinesPerPage : PrintLinesPerPage;
      if (n == 0)
        break;
      at = PrintTextLines(dc, at, n);
      if (!at) {
        failed = !PrintAbort;
        break;
      }
      if (PrintAbort)
        break;
    }
    if (PrintAbort || failed) {
      AbortDoc(dc);
      if (failed)
        MsgBoxPrint(IDS_CANNOT_PRINT);
    } else if (EndDoc(dc) <= 0) {
      MsgBoxPrint(IDS_CANNOT_PRINT);
    }
    // The owner is enabled before the dialog closes, or Windows could activate another program's
    // window.
    if (owner)
      EnableWindow(owner, TRUE);
    ClosePrintingDialog();
  }
  // A font can't be deleted while it is selected, so the old one goes back first.
  if (oldFont)
    SelectObject(dc, oldFont);
  if (font)
    DeleteObject(font);
  DeleteDC(dc);
}

// GDI calls this while it prints. Handling the waiting messages here lets the Cancel button work,
// and answering FALSE stops the job. IsDialogMessage comes first so that the dialog's keys, such
// as Esc, work.
BOOL CALLBACK PrintAbortProc(HDC, int) {
  MSG msg;
  while (!PrintAbort && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!PrintingDialog || !IsDialogMessageA(PrintingDialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return !PrintAbort;
}

INT_PTR CALLBACK PrintingDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      char line[160];
      snprintf(line, sizeof line, "on %s on %s", PrinterDeviceName, PrinterPort);
      SetDlgItemTextA(dialog, PRINTING_PRINTER, line);
      SetFocus(GetDlgItem(dialog, IDCANCEL));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        PrintAbort = TRUE;
        DestroyWindow(dialog);
        // Cleared at once, so that the abort procedure and SetStatus don't use the dead window.
        PrintingDialog = nullptr;
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// A nonzero answer to WM_INITDIALOG lets the dialog set its own focus; zero leaves every other
// message to it.
UINT_PTR CALLBACK PrintDlgHook(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? 1 : 0; }
