// Printing: printer device contexts, documents, pages, escapes and banding.
//
// A printer is one of the system profile's [devices] (name=driver,port).
// Its page is set in the profile's [Printer:name] section: Width and Height
// (device pixels, default A4 at the resolution), DpiX and DpiY (300),
// Banding (1: NEXTBAND bands the page) and BandHeight (rows of a band, 256).
// Each page becomes a page of a PDF document. A port that is a path ending
// in ".pdf" names the file; another path names a folder, where the file is
// named after the document; any other port (FILE:, LPT1:) means the
// "printouts" folder of the layer's settings folder. The file appears when
// the document ends; an aborted document leaves none.
#pragma once
#include "windef.h"

typedef BOOL(CALLBACK* ABORTPROC)(HDC hdc, int code);

typedef struct _DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;    // ignored: the printer's port decides
  LPCSTR lpszDatatype;  // ignored
  DWORD fwType;
} DOCINFOA, *LPDOCINFOA;
typedef DOCINFOA DOCINFO;

// Results of the document and page calls and of the escapes.
#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)

// Escapes
#define NEWFRAME 1
#define ABORTDOC 2
#define NEXTBAND 3
#define QUERYESCSUPPORT 8
#define SETABORTPROC 9
#define STARTDOC 10
#define ENDDOC 11
#define BANDINFO 24

// BANDINFO: in, the flags the application asks for; out, what the band needs.
typedef struct tagBANDINFOSTRUCT {
  BOOL fGraphics;
  BOOL fText;
  RECT rcGraphics;
} BANDINFOSTRUCT, *PBANDINFOSTRUCT;

WINGDIAPI int WINAPI StartDocA(HDC hdc, const DOCINFOA* info);
WINGDIAPI int WINAPI StartPage(HDC hdc);
WINGDIAPI int WINAPI EndPage(HDC hdc);
WINGDIAPI int WINAPI EndDoc(HDC hdc);
WINGDIAPI int WINAPI AbortDoc(HDC hdc);
// The procedure is called at each page end and each band while a document
// is open; FALSE from it aborts the document.
WINGDIAPI int WINAPI SetAbortProc(HDC hdc, ABORTPROC proc);
// STARTDOC (in: the document name), NEWFRAME, NEXTBAND (out: the band's
// RECT, empty after the page's last band, which ends the page), BANDINFO,
// ENDDOC, ABORTDOC, SETABORTPROC (in: the procedure) and QUERYESCSUPPORT
// (in: an int escape code; 1 when supported). 0: escape not supported.
WINGDIAPI int WINAPI Escape(HDC hdc, int escape, int in_size, LPCSTR in, LPVOID out);
#define StartDoc StartDocA
