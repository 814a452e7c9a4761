// The layout file: its format (current version 1.8), the writer, the open
// and save dialogs and the steps before every file command.
#pragma once
#include <windows.h>

#include "model/config.h"

// The magics of the versions the program reads, 17 characters each; the
// writer writes the last.
constexpr int LAYOUT_MAGIC_LENGTH = 17;
enum LayoutVersion { LAYOUT_V10, LAYOUT_V14, LAYOUT_V16, LAYOUT_V18, LAYOUT_VERSIONS };
extern const char* const LayoutMagic[LAYOUT_VERSIONS];

// Sizes of the records the format stores.
constexpr int FILE_CELL_BYTES = 29;
constexpr int FILE_CELL10_BYTES = 28;
constexpr int FILE_SECTION_BYTES = 34;
constexpr int FILE_STEP_BYTES = 26;
constexpr int FILE_STEP14_BYTES = 19;
constexpr int FILE_FLAG_BYTES = 20;
constexpr int FILE_DETECTOR_BYTES = 16;
constexpr int FILE_POSITION_BYTES = 6;

// Two flags that the layout file carries and nothing else uses.
extern BYTE ReservedFlagA;
extern BYTE ReservedFlagB;

// The layout in hand: its path and file name ("noname.dav" until it was
// opened or saved), and whether it changed since then.
extern char LayoutPath[PathSize];
extern char LayoutFileName[PathSize];
extern BOOL LayoutModified;

// Program-wide flags the file carries: polarity computed, train marker shown.
extern BOOL PolaritySet;
extern BOOL TrainMarkerShown;

// The checked entry of the background menu, and the one before it.
extern WORD BackgroundId;
extern WORD PreviousBackgroundId;
constexpr WORD BG_LAYOUT_PICTURE = 849;  // the picture beside the layout file
constexpr WORD BG_CLIPBOARD = 852;       // the picture taken from the clipboard

// Commands the file steps send.
constexpr WORD CMD_FILE_SAVE = 815;
constexpr WORD CMD_POWER_OFF = 871;

// One chunk whose state a module above the model owns; that module codes
// its fields. Unset members leave the chunk out when writing (an optional
// chunk) or write and read its neutral content.
struct LayoutChunkCodec {
  BOOL (*present)();          // optional chunks: written only when this answers TRUE
  void (*write)(HANDLE file);  // the chunk after its tag
  int (*read)(HANDLE file);    // the chunk after its tag: 0, or the reader's negative result
};

// The layout file's calls into the modules above the model; each member is a
// no-op (or a neutral answer) until filled.
struct LayoutFileCalls {
  // Chunks of the itineraries, the power switch, the throttles, the panels,
  // the modes and the detector table.
  LayoutChunkCodec itineraries;  // "ITIN"
  LayoutChunkCodec powerSwitch;  // "OPOS"
  LayoutChunkCodec throttles;    // "PPOS"
  LayoutChunkCodec panels;       // "DPOS"
  LayoutChunkCodec modes;        // "FLAG"
  LayoutChunkCodec detectors;    // "SYNC"
  // Every itinerary of slots 0..79 released, the itinerary count 0.
  void (*ReleaseAllItineraries)();
  // The layout's extent in pixels; unfilled: the used grid.
  void (*GetLayoutExtent)(int* width, int* height);
  // Rebuilding after a file was read.
  void (*BuildDevLists)();
  void (*CheckAllItineraries)(int show, int keepReversing);
  void (*SwitchDriverForLayout)(BOOL connectedAtSave);
  // The view: scroll position and window size for that many pixels.
  void (*ResetScroll)();
  void (*FitLayoutWindow)(HWND window, int width, int height);
  // The background picture's palette, made the program palette and selected
  // into the window's and the layers' contexts; the previous one deleted.
  void (*InstallBackgroundPalette)(HWND window, HPALETTE palette);
  // A bitmap as a DIB file with the program palette; 0 when it cannot be made.
  int (*SaveBitmapAsDib)(HBITMAP bitmap, const char* path);
  // The picture taken from the clipboard, or null; whether 852 is checked.
  HBITMAP (*ClipboardBackground)();
  BOOL (*ClipboardBackgroundChecked)();
  // Steps before a file command.
  void (*PrepareFileCommand)();  // no loading pending, panels not reopened, ConnectionAtSave set
  void (*PowerOff)();            // the power switch, when open, switched off
  BOOL (*Connected)();
  void (*GoStop)();              // the driver's GoStop with the stop argument
  void (*Wait)(DWORD ms);        // serving the thread's messages
  void (*HideShownItinerary)();  // when one is shown; all trains redrawn
  void (*ClearRunningModes)();   // ManualMode and AutoMode := 0
  void (*CloseConnection)();
  int (*MsgBoxYesNo)(UINT textId);
  void (*ShowSavingNotice)(const char* text);
  // A message box with a printf-like text, and a warning by string id.
  void (*ShowMessage)(const char* text);
  void (*MsgBoxWarning)(UINT textId);
  // A string of the language resources; unfilled: the program's own.
  int (*LoadText)(UINT id, char* buffer, int size);
};
extern LayoutFileCalls LayoutFileHooks;

// The version of the file being read (LAYOUT_V18 outside reading).
extern int LayoutReadVersion;
// A string through LayoutFileHooks.LoadText; empty when there is none.
void LoadLayoutText(UINT id, char* buffer, int size);

// Writes magic and body to an open file (a stream of OpenLayoutStream) and
// closes it; 1 when written whole. The grid's extent comes from the window's
// client area (null: none) and the layout extent, and sets GridWidth and
// GridHeight.
int WriteLayoutFile(HANDLE file, HWND window);
// Writes the layout to `path` without ever destroying the file there: the
// body goes to a file beside it, renamed over it when written whole. 1 on
// success; 0 (the old file untouched) when the new one could not be made.
int WriteLayoutFileAt(const char* path, HWND window);

int SaveLayoutFile(HWND window, int mode, BOOL noDialog);
// The steps before a file command; FALSE when the user chose to save and the
// save failed, so that the command stops and nothing unsaved is lost.
BOOL StopRunningForFile(HWND window);
int SaveNewBackground(HWND window);
int SaveBitmapFile(HBITMAP bitmap, const char* path);
// The background picture beside the layout: LayoutPath with the extension of
// its file name (never of a folder) replaced by `extension`.
void LayoutPicturePath(char* path, size_t size, const char* extension);

// The Open dialog's choice (mode 1 of SaveLayoutFile) and the dialogs' folder.
extern char FileDialogPath[260];
extern char FileDialogTitle[128];
extern char FileDialogFolder[256];
// The result of the last save: 1 written, -4 not.
extern int LastSaveResult;
// Copies a text, cut to size - 1 characters (the two may overlap).
void CopyLayoutText(char* to, const char* from, size_t size);
// The text after a path's last separator, or the whole path; points into it.
const char* LayoutNameOf(const char* path);
// Whether the layout in hand was ever opened or saved (Save then needs no dialog).
BOOL LayoutHasFile();
