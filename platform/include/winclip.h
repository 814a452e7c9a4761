// The clipboard: one per process, shared with the desktop's clipboard for
// text where the presenter has one.
#pragma once
#include "windef.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_PRIVATEFIRST 0x0200
#define CF_PRIVATELAST 0x02FF
#define CF_GDIOBJFIRST 0x0300
#define CF_GDIOBJLAST 0x03FF

// Fails while another window (or thread) holds the clipboard open.
WINUSERAPI BOOL WINAPI OpenClipboard(HWND hWndNewOwner);
WINUSERAPI BOOL WINAPI CloseClipboard(void);
// Needs the clipboard open; frees every format's data, the opener becomes the owner.
WINUSERAPI BOOL WINAPI EmptyClipboard(void);
// The clipboard takes over the handle: a global block, or for CF_BITMAP and
// CF_PALETTE (and the GDI-object range) a GDI object. It frees it when the
// format is replaced or the clipboard emptied, whatever the format.
WINUSERAPI HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem);
// The handle stays the clipboard's. CF_OEMTEXT and CF_TEXT are made from
// each other, CF_DIB and CF_BITMAP likewise.
WINUSERAPI HANDLE WINAPI GetClipboardData(UINT uFormat);
WINUSERAPI BOOL WINAPI IsClipboardFormatAvailable(UINT format);
WINUSERAPI int WINAPI CountClipboardFormats(void);
WINUSERAPI UINT WINAPI EnumClipboardFormats(UINT format);
WINUSERAPI HWND WINAPI GetClipboardOwner(void);
// Ids from 0xC000; one id per name, names compared without regard to case.
WINUSERAPI UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat);
#define RegisterClipboardFormat RegisterClipboardFormatA
