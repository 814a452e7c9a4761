// The layout file writer, its dialogs and the steps before a file command.
#include "model/layout_file.h"

#include "model/layout_stream.h"
#include "model/running_state.h"
#include "model/sections.h"
#include "model/tables.h"
#include "resources/ids.h"

#include <initializer_list>
#include <initializer_list>
#include <commdlg.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// Saves the layout in hand as a version 1.8 file and prepares the program for file commands.
// SaveLayoutFile obtains a name, fixes LayoutPath and LayoutFileName, and passes on to
// WriteLayoutFileAt, which has WriteLayoutFile put the chunks in a fixed order into a neighbouring
// file and then renames it. State owned by higher modules is reached through LayoutFileHooks, with
// a fallback where a hook is unset. StopRunningForFile comes before a file command and can send
// the save command itself, reading the outcome from LastSaveResult.
BYTE ReservedFlagA = 0;
BYTE ReservedFlagB = 0;
char LayoutPath[PathSize] = "noname.dav";
char LayoutFileName[PathSize] = "noname.dav";
BOOL LayoutModified = FALSE;
BOOL PolaritySet = FALSE;
BOOL TrainMarkerShown = TRUE;
WORD BackgroundId = 0;
WORD PreviousBackgroundId = 0;
LayoutFileCalls LayoutFileHooks;
char FileDialogPath[260];
char FileDialogTitle[128];
char FileDialogFolder[256];
int LastSaveResult = 0;
int LayoutReadVersion = LAYOUT_V18;

// Indexed by LayoutVersion, so the order must follow that enum, and each text must keep the 17
// characters of LAYOUT_MAGIC_LENGTH.
const char* const LayoutMagic[LAYOUT_VERSIONS] = {"RIVOD OVERUZE 1.0", "RIVOD OVERUZE 1.4", "RIVOD OVERUZE 1.6",
                                                  "RIVOD OVERUZE 1.8"};

// The buffer is emptied before and after a failed load, so callers can use it without testing a
// result. It needs room for at least one character.
void LoadLayoutText(UINT id, char* buffer, int size) {
  buffer[0] = 0;
  int n = LayoutFileHooks.LoadText ? LayoutFileHooks.LoadText(id, buffer, size)
                                   : LoadStringA(GetModuleHandleA(nullptr), id, buffer, size);
  if (n <= 0) buffer[0] = 0;
}


namespace {

void W8(int v, HANDLE f) { StreamWriteByte(v, f); }
void W16(int v, HANDLE f) { StreamWriteU16(WORD(v), f); }

// "TRPA": the working configuration file as text (single line feeds).
void WriteConfigurationText(HANDLE file) {
  std::string bytes, text;
  HANDLE ini = CreateFileA(WorkIniPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (ini != INVALID_HANDLE_VALUE) {
    char buffer[4096];
    DWORD got = 0;
    // A CR LF pair shrinks to one character, so up to 64000 bytes may be needed for 32000
    // characters of text. The limit is tested before each read, so the last block may overshoot
    // it; the loop below does the exact cut.
    while (bytes.size() < 2 * IniCopyLimit + 2 && ReadFile(ini, buffer, sizeof buffer, &got, nullptr) && got > 0)
      bytes.append(buffer, got);
    CloseHandle(ini);
  }
  // Drops a CR only when an LF follows; a lone CR stays, as does one that ends the data.
  for (size_t i = 0; i < bytes.size() && text.size() < IniCopyLimit; i++)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += bytes[i];
  StreamWriteTag("TRPA");
  // The length goes first as 16 bits, which the 32000 limit always fits. A configuration file that
  // cannot be opened still gives the tag with length 0, so the chunk is never left out.
  W16(int(text.size()), file);
  for (char c : text) W8(BYTE(c), file);
}

// Rounds up, so one pixel beyond a cell border takes a whole further cell, then clamps to 0..most.
// The callers narrow the result to a BYTE, so `most` must not exceed 255.
int CellsFor(int pixels, int most) {
  int cells = (pixels + CELL_PIXELS - 1) / CELL_PIXELS;
  return cells > most ? most : cells < 0 ? 0 : cells;
}

// The grid's saved extent: the larger of the window's client area and the
// layout extent; it becomes the used extent.
void SetSavedExtent(HWND window) {
  int w = GridWidth * CELL_PIXELS, h = GridHeight * CELL_PIXELS;
  if (LayoutFileHooks.GetLayoutExtent) LayoutFileHooks.GetLayoutExtent(&w, &h);
  RECT client{};
  if (window && GetClientRect(window, &client)) {
    if (client.right > w) w = client.right;
    if (client.bottom > h) h = client.bottom;
  }
  GridWidth = BYTE(CellsFor(w, GRID_COLUMNS));
  GridHeight = BYTE(CellsFor(h, GRID_ROWS));
}

// Writes column by column, after the two extent bytes that tell how many cells follow. An empty
// cell is the single byte 0; another takes 29 bytes, the FILE_CELL_BYTES of the format. The field
// order is the file format, so changing it or a width makes existing files unreadable.
void WriteGrid(HANDLE file) {
  W8(GridWidth, file);
  W8(GridHeight, file);
  for (int x = 0; x < GridWidth; x++)
    for (int y = 0; y < GridHeight; y++) {
      const LayoutCell& c = GridCell(x, y);
      W8(c.elementType, file);
      if (c.elementType == 0) continue;
      W8(c.polarity, file);
      W8(c.reserved, file);
      W16(c.sectionId2, file);
      W8(c.orientation, file);
      W8(c.state, file);
      W8(c.trainA, file);
      W8(c.label, file);
      W8(c.gradeB, file);
      W16(c.labelX, file);
      W16(c.labelY, file);
      W8(c.labelRotation, file);
      W16(c.sectionId, file);
      W8(c.gradeA, file);
      W8(c.trainB, file);
      W8(c.secondaryCell, file);
      W8(c.shadeMark, file);
      W16(c.address, file);
      W16(c.secondAddress, file);
      W8(c.commandLetter, file);
      W8(c.controlFlags, file);
      W8(c.relayState, file);
      W8(c.elementKind, file);
    }
}

// Six 16-bit values and 22 single bytes follow the index-first order below, 12 + 22 = 34 bytes per
// record, which is FILE_SECTION_BYTES. The electric block is cut to its low byte.
void WriteSections(HANDLE file) {
  StreamWriteTag("SECT");
  W16(SectionCount, file);
  for (int i = 0; i < SectionCount; i++) {
    const SectionRecord& s = SectionTable[i];
    W16(i, file);
    W16(s.sectionId, file);
    W16(s.cellCount, file);
    W16(s.length, file);
    W16(s.labelX, file);
    W16(s.labelY, file);
    const BYTE bytes[] = {s.polStartX, s.polStartY, s.polEndX,  s.polEndY,  s.polStartSide, s.polEndSide,
                          s.label,     s.labelRotation, s.maxSpeed10, s.reservedBy, s.reservedBy2, s.occupiedBy,
                          s.endAX,     s.endAY,     s.endBX,    s.endBY,    s.restoreMark, s.endASide,
                          s.endBSide,  s.sectFlags, s.sectKind, BYTE(s.electricBlock)};
    for (BYTE b : bytes) W8(b, file);
  }
}

// A chunk a module above owns: its tag and its content, or the neutral
// content of `zeros` bytes when no module codes it.
void WriteOwnedChunk(const char* tag, const LayoutChunkCodec& codec, bool optional, int zeros, HANDLE file) {
  // An optional chunk disappears together with its tag when its module is unset or answers FALSE.
  // A required one keeps its tag and falls back to zero bytes, such as the four of "OPOS".
  if (optional && !(codec.present && codec.present())) return;
  StreamWriteTag("%s", tag);
  if (codec.write) {
    codec.write(file);
    return;
  }
  for (int i = 0; i < zeros; i++) W8(0, file);
}

// "FLAG" without the modes' module: the bytes the model keeps.
void WriteNeutralFlags(HANDLE file) {
  BYTE flags[FILE_FLAG_BYTES] = {};
  flags[6] = ReservedFlagA;
  flags[11] = ReservedFlagB;
  // A clipboard picture exists only in memory, so its id is stored as 0. Other ids are split low
  // byte first: 849 becomes 81 in flags[12] and 3 in flags[13].
  WORD background = BackgroundId == BG_CLIPBOARD ? 0 : BackgroundId;
  flags[12] = BYTE(background);
  flags[13] = BYTE(background >> 8);
  for (BYTE b : flags) W8(b, file);
}

BOOL AnyPlacedTrain() { return CountSavedTrains() > 0; }

}  // namespace

// Single writes are not checked here; the result of CloseLayoutStream decides for the whole file.
// An invalid handle is refused before anything is written or closed.
int WriteLayoutFile(HANDLE file, HWND window) {
  if (file == INVALID_HANDLE_VALUE || !file) return 0;
  StreamWriteTag("%s", LayoutMagic[LAYOUT_V18]);
  // Comes after the magic and before the first chunk, so the magic is written before the stream is
  // switched to packed.
  SetStreamPacked(file);
  WriteConfigurationText(file);
  // Must precede WriteGrid, which takes its loop bounds and the two leading bytes from the
  // GridWidth and GridHeight set here. Saving can therefore change the used extent in memory.
  SetSavedExtent(window);
  WriteGrid(file);
  WriteSections(file);
  LayoutFileCalls& h = LayoutFileHooks;
  WriteOwnedChunk("ITIN", h.itineraries, true, 0, file);
  WriteOwnedChunk("OPOS", h.powerSwitch, false, 4, file);
  WriteOwnedChunk("PPOS", h.throttles, true, 0, file);
  WriteOwnedChunk("DPOS", h.panels, true, 0, file);
  if (h.modes.write) {
    WriteOwnedChunk("FLAG", h.modes, false, 0, file);
  } else {
    StreamWriteTag("FLAG");
    WriteNeutralFlags(file);
  }
  if (AnyPlacedTrain()) {
    StreamWriteTag("DYNA");
    WriteDynaChunk(file);
  }
  WriteOwnedChunk("SYNC", h.detectors, true, 0, file);
  return CloseLayoutStream(file);
}

int WriteLayoutFileAt(const char* path, HWND window) {
  std::string besideName = std::string(path) + ".new";
  const char* beside = besideName.c_str();
  HANDLE file = OpenLayoutStream(beside, TRUE);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // WriteLayoutFile has closed the stream by the time it returns, so the rename does not meet a
  // handle still open from the writing. If either step fails, the partial neighbour is removed.
  if (!WriteLayoutFile(file, window) || !MoveFileExA(beside, path, MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(beside);
    return 0;
  }
  return 1;
}

// The length is measured before the move, and memmove allows the overlap. With size 4, "abcdef"
// becomes "abc"; size 0 leaves the target untouched.
void CopyLayoutText(char* to, const char* from, size_t size) {
  if (size == 0) return;
  size_t n = strnlen(from, size - 1);
  memmove(to, from, n);
  to[n] = 0;
}

const char* LayoutNameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; p++)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

// Compares only the file name, ignoring case, with the initial "noname.dav"; an empty path also
// counts as having no file.
BOOL LayoutHasFile() { return *LayoutPath && lstrcmpiA(LayoutNameOf(LayoutPath), "noname.dav") != 0; }

namespace {

const char* RegistryKey = "Software\\ZQ\\Kolvane";

// Leaves an empty folder when the key or value is missing, is not a REG_SZ or does not fit, and
// the caller then chooses a default.
void ReadDavPath(char* folder, DWORD size) {
  *folder = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, RegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  // One byte is held back because a registry string need not be stored with its terminator; the
  // code adds its own at the end.
  DWORD type = 0, bytes = size - 1;
  if (RegQueryValueExA(key, "dav_path", nullptr, &type, (BYTE*)folder, &bytes) != ERROR_SUCCESS || type != REG_SZ)
    bytes = 0;
  folder[bytes < size ? bytes : size - 1] = 0;
  RegCloseKey(key);
}

// The dialogs' filter: string 230 with its last character as the separator.
void LoadFilter(char* filter, int size) {
  std::memset(filter, 0, size);
  // Loading into size - 2 over a zeroed buffer keeps zeros behind the text, since the dialog needs
  // a double null at the end of its list. "Layouts|*.dav|" becomes two strings followed by that
  // empty one.
  LoadLayoutText(IDS_FILE_FILTER, filter, size - 2);
  int n = int(strlen(filter));
  if (n <= 0) return;
  char separator = filter[n - 1];
  for (int i = 0; i < n; i++)
    if (filter[i] == separator) filter[i] = 0;
}

// FileDialogPath is both the proposed name and the place of the answer, so callers set it before
// showing the dialog. The structure keeps pointers only: `filter` must outlive the dialog call.
void PrepareDialog(OPENFILENAMEA& ofn, HWND window, const char* filter) {
  std::memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = window;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = FileDialogPath;
  ofn.nMaxFile = sizeof FileDialogPath;
  ofn.lpstrFileTitle = FileDialogTitle;
  ofn.nMaxFileTitle = sizeof FileDialogTitle;
  ofn.lpstrInitialDir = FileDialogFolder;
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLEHOOK;
  ofn.lpfnHook = FileDlgHook;
}

void CopyText(char* to, const char* from, size_t size) { CopyLayoutText(to, from, size); }

void NameFromDialog() {
  const char* name = LayoutNameOf(FileDialogPath);
  // Equal pointers mean that no separator was found, so the text is a bare name and is joined to
  // LayoutDir: "a.dav" with "D:\lay" gives "D:\lay\a.dav".
  if (name != FileDialogPath) {
    CopyText(LayoutPath, FileDialogPath, sizeof LayoutPath);
    CopyText(LayoutFileName, name, sizeof LayoutFileName);
  } else {
    CopyText(LayoutFileName, FileDialogPath, sizeof LayoutFileName);
    std::string joined = std::string(LayoutDir) + "\\" + LayoutFileName;
    CopyText(LayoutPath, joined.c_str(), sizeof LayoutPath);
  }
}

}  // namespace

// Mode 1 merely lets the user pick a file to open, returning 1 or -4 without touching
// LastSaveResult. Other modes save and record their result there. LayoutModified is not cleared
// here.
int SaveLayoutFile(HWND window, int mode, BOOL noDialog) {
  char filter[128];
  LoadFilter(filter, sizeof filter);
  OPENFILENAMEA ofn;
  if (mode == 1) {
    char folder[PathSize];
    ReadDavPath(folder, sizeof folder);
    if (!*folder) {
      // The default folder is also stored in the registry, so the next opening finds it there.
      CopyText(folder, (std::string(ProgramDir) + "\\dav").c_str(), sizeof folder);
      HKEY key;
      if (RegCreateKeyExA(HKEY_CURRENT_USER, RegistryKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
          ERROR_SUCCESS) {
        RegSetValueExA(key, "dav_path", 0, REG_SZ, (const BYTE*)folder, DWORD(strlen(folder) + 1));
        RegCloseKey(key);
      }
    }
    CopyText(FileDialogFolder, folder, sizeof FileDialogFolder);
    FileDialogPath[0] = 0;
    PrepareDialog(ofn, window, filter);
    return GetOpenFileNameA(&ofn) ? 1 : -4;
  }
  SetCtrlComName(CtrlDllName);
  // A layout never saved has no file to save to: Save asks for a name too.
  if (!noDialog || !LayoutHasFile()) {
    CopyText(FileDialogPath, LayoutFileName, sizeof FileDialogPath);
    PrepareDialog(ofn, window, filter);
    if (!GetSaveFileNameA(&ofn)) return LastSaveResult = -4;
  } else if (!*FileDialogPath) {
    CopyText(FileDialogPath, LayoutPath, sizeof FileDialogPath);
  }
  NameFromDialog();
  // Has to follow NameFromDialog, because the picture's path derives from LayoutPath, and precede
  // the writing, because it may change BackgroundId from 852 to 849, which the file then stores.
  // Its result is ignored, so a failed picture does not prevent the layout from being saved.
  if (LayoutFileHooks.ClipboardBackground && LayoutFileHooks.ClipboardBackground() &&
      LayoutFileHooks.ClipboardBackgroundChecked && LayoutFileHooks.ClipboardBackgroundChecked())
    SaveNewBackground(window);
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  if (LayoutFileHooks.ShowSavingNotice) {
    char caption[64] = "";
    LoadLayoutText(IDS_SAVING_FILE, caption, sizeof caption);
    LayoutFileHooks.ShowSavingNotice((std::string(caption) + LayoutPath).c_str());
  }
  int written = WriteLayoutFileAt(LayoutPath, window);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  return LastSaveResult = written ? 1 : -4;
}

void LayoutPicturePath(char* path, size_t size, const char* extension) {
  CopyText(path, LayoutPath, size);
  // Searching from the file name on keeps dots in folders out of it: "D:\v1.2\plan" gives
  // "D:\v1.2\plan.BMP". The pointer arithmetic turns the const result back into a writable
  // pointer.
  char* dot = strrchr(path + (LayoutNameOf(path) - path), '.');
  if (dot) *dot = 0;
  if (strlen(path) + strlen(extension) < size) strcat(path, extension);
}

namespace {

void PostBackground(HWND window, WORD id) {
  // The id changes at once, while the posted command runs later from the message loop; a save in
  // progress therefore already sees the new id.
  BackgroundId = id;
  if (window) PostMessageA(window, WM_COMMAND, id, 0);
}

}  // namespace

// Returns 0 without a picture or when it could not be stored, and 1 when it was stored or the user
// declined. An unset question hook counts as No.
int SaveNewBackground(HWND window) {
  HBITMAP picture = LayoutFileHooks.ClipboardBackground ? LayoutFileHooks.ClipboardBackground() : nullptr;
  if (!picture) return 0;
  int answer = LayoutFileHooks.MsgBoxYesNo ? LayoutFileHooks.MsgBoxYesNo(IDS_SAVE_BACKGROUND) : IDNO;
  if (answer == IDYES) {
    // The eight extra bytes leave room for ".BMP" even after a LayoutPath of full length.
    char path[PathSize + 8];
    LayoutPicturePath(path, sizeof path, ".BMP");
    if (SaveBitmapFile(picture, path)) {
      if (window) EnableMenuItem(GetMenu(window), BG_LAYOUT_PICTURE, MF_BYCOMMAND | MF_ENABLED);
      PostBackground(window, BG_LAYOUT_PICTURE);
      return 1;
    }
    PostBackground(window, PreviousBackgroundId);
    return 0;
  }
  if (PreviousBackgroundId) PostBackground(window, PreviousBackgroundId);
  return 1;
}

int SaveBitmapFile(HBITMAP bitmap, const char* path) {
  if (!bitmap || !LayoutFileHooks.SaveBitmapAsDib) return 0;
  return LayoutFileHooks.SaveBitmapAsDib(bitmap, path) ? 1 : 0;
}

BOOL StopRunningForFile(HWND window) {
  // The waits serve messages: a second file command meanwhile waits its turn.
  static bool busy = false;
  if (busy) return FALSE;
  // The destructor clears the flag on each way out, including the early returns below; a flag left
  // set would block later file commands.
  struct Busy {
    Busy() { busy = true; }
    ~Busy() { busy = false; }
  } during;
  LayoutFileCalls& h = LayoutFileHooks;
  if (h.PrepareFileCommand) h.PrepareFileCommand();
  if (h.PowerOff) h.PowerOff();
  // Asked once and kept, so the stop here and the closing at the end act on the same answer.
  BOOL connected = h.Connected && h.Connected();
  if (connected) {
    if (h.GoStop) h.GoStop();
    if (h.Wait) h.Wait(100);
  }
  if (h.Wait) h.Wait(100);
  if (h.HideShownItinerary) h.HideShownItinerary();
  if (!LayoutModified) return TRUE;
  // With AskToSave off, the hook unset or the answer No, the command goes on without saving and
  // LayoutModified stays set.
  if (Parameters.AskToSave && h.MsgBoxYesNo && h.MsgBoxYesNo(IDS_ASK_SAVE) == IDYES) {
    // The save command reports through LastSaveResult; a save that did not
    // happen keeps the layout changed and stops the file command.
    LastSaveResult = 0;
    // SendMessage returns after the command was handled, so the result can be tested on the next
    // line. Without a window it stays 0 and the file command stops.
    if (window) SendMessageA(window, WM_COMMAND, CMD_FILE_SAVE, 0);
    if (LastSaveResult != 1) return FALSE;
    LayoutModified = FALSE;
    if (h.Wait) h.Wait(2000);
  }
  if (h.ClearRunningModes) h.ClearRunningModes();
  if (connected && h.CloseConnection) h.CloseConnection();
  return TRUE;
}
