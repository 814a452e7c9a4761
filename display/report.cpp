// The layout information report: framed text tables of the sections and of
// the devices on the grid, in a list box and in one memory block.
#include "display/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/printing.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "model/sections.h"
#include "model/tables.h"
#include "resources/ids.h"
#include "ui/messages.h"
#include "ui/startup.h"

HWND DevInfoWindow;
HWND DevInfoList;
HGLOBAL DevInfoText;
SIZE_T DevInfoTextUsed;

// The offset is zeroed together with the handle because AddDevInfoLine writes at DevInfoTextUsed:
// a stale offset could point past the end of the next fresh block.
void FreeDevInfoText() {
  if (DevInfoText)
    GlobalFree(DevInfoText);
  DevInfoText = nullptr;
  DevInfoTextUsed = 0;
}

void ResetReportState() {
  FreeDevInfoText();
  DevInfoWindow = nullptr;
  DevInfoList = nullptr;
}

// Appends one line, with a space in front, to both the list box and the text block. The buffer
// cuts text beyond 254 characters, so n is at most 255. With no list box the line still reaches
// the block.
void AddDevInfoLine(const char* text) {
  char line[256];
  snprintf(line, sizeof line, " %s", text);
  SIZE_T n = strlen(line);
  if (DevInfoList)
    SendMessageA(DevInfoList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  // The result goes to a local first: a failed GlobalReAlloc returns null but leaves the old block
  // valid, so DevInfoText must keep its handle. The 16 spare bytes cover the CR LF and the
  // terminator.
  HGLOBAL block = DevInfoText
                      ? GlobalReAlloc(DevInfoText, DevInfoTextUsed + 16 + n, GMEM_MOVEABLE | GMEM_ZEROINIT)
                      : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n + 1024);
  char* p = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
  if (!p) {
    MsgBoxMemory(IDS_INSUFFICIENT_MEMORY);
    return;  // the line is lost; what was written stays
  }
  DevInfoText = block;
  memcpy(p + DevInfoTextUsed, line, n);
  // Three bytes are copied but the offset grows by n + 2, so the terminator stays outside
  // DevInfoTextUsed and the next line overwrites it. For "abc" the stored line is " abc", n is 4
  // and the offset moves by 6.
  memcpy(p + DevInfoTextUsed + n, "\r\n", 3);
  DevInfoTextUsed += n + 2;
  GlobalUnlock(block);
}

namespace {

// The first and last bars are the table's outer edges, so kWidth has to stay one more than the
// last entry.
constexpr int kBars[] = {0, 12, 23, 34, 45, 56, 67, 78};
constexpr int kWidth = 79;

// A table line being written: a pattern with texts laid over it. Texts may
// run past the pattern's end (and over the bars), up to the line limit.
struct Row {
  // Zeroed before the pattern is laid, and at() stops at index 254, so the text ends in a null
  // however long the pieces are.
  char text[256];
  explicit Row(char fill, char bar = '|') {
    memset(text, 0, sizeof text);
    memset(text, fill, kWidth);
    for (int b : kBars)
      text[b] = bar;
  }
  Row& at(int column, const char* s) {
    for (int i = 0; s[i] && column + i < 255; ++i)
      text[column + i] = s[i];
    return *this;
  }
  void add() const { AddDevInfoLine(text); }
};

// The bar character is '=' too, so the inner bars vanish in the fill; only the two outer edges are
// put back.
Row Border() {
  Row r('=', '=');
  r.text[0] = r.text[kWidth - 1] = '|';
  return r;
}
Row Blank() {
  Row r(' ', ' ');
  r.text[0] = r.text[kWidth - 1] = '|';
  return r;
}
Row Separator() { return Row('-'); }
Row Columns() { return Row(' '); }

// An id that cannot be loaded gives an empty string; longer texts are cut at 31 characters.
std::string Str(UINT id) {
  char s[32] = "";
  LoadStringA(ResourceInstance, id, s, sizeof s);
  return s;
}

__attribute__((format(printf, 1, 2))) std::string Num(const char* format, ...) {
  char s[32];
  va_list args;
  va_start(args, format);
  vsnprintf(s, sizeof s, format, args);
  va_end(args);
  return s;
}
// The dash is padded to three characters, the width of "%3d", so it lines up under the numbers.
std::string NumOrNone(int v, bool none) { return none ? "  -" : Num("%3d", v); }
// An address with its top bit set counts as none: 0xFFFF reads as -1 and shows the dash, 12 shows
// as " 12".
std::string Address(WORD a) { return NumOrNone(a, SHORT(a) < 0); }

std::string PulseText(BYTE letter) {
  switch (letter) {
    case 'B': return "200 ms";
    case 'D': return "400 ms";
    case 'H': return "800 ms";
    default: return Str(IDS_PERMANENT);
  }
}

// The electric block of the cell's section; empty when the section is unknown.
std::string BlockOf(const LayoutCell& c) {
  // Section ids count from 1 and the table from 0, so id 3 reads entry 2. The range check has to
  // come before that index.
  if (c.sectionId < 1 || c.sectionId > SectionCount)
    return "";
  int b = SectionTable[c.sectionId - 1].electricBlock;
  // The space flag keeps a place for the sign, so a three-digit block takes four characters.
  return b < 0 ? "  -" : Num("% 3d", b);
}

// Positions are character columns in the row, before AddDevInfoLine adds its leading space; the
// title is a string resource id.
struct Column {
  int heading, value;
  UINT title;
};

// A table: border, title with count, headings, rows, border.
template <class Rows>
void Table(UINT title, int count, const Column* cols, int ncols, Rows rows, bool last) {
  // An empty table leaves no trace, not even its title. The count is printed before the rows are
  // made, so the caller must count with the same test that its rows callback uses.
  if (count == 0)
    return;
  Border().add();
  Blank().at(1, (Str(title) + Num(": %d", count)).c_str()).add();
  Separator().add();
  Row h = Columns();
  for (int i = 0; i < ncols; ++i)
    h.at(cols[i].heading, Str(cols[i].title).c_str());
  h.add();
  Separator().add();
  rows();
  Border().add();
  if (!last)
    AddDevInfoLine("");
}

// A section of a single cell is left out unless its sectKind is 0.
bool Listed(const SectionRecord& s) { return s.cellCount > 1 || s.sectKind == 0; }

enum class Grid { Signals, Switches, Crossings, Detectors, Independent };

// Four tables choose by the element's kind, the independent devices by its exact type.
bool InTable(const LayoutCell& c, Grid t) {
  switch (t) {
    case Grid::Signals: return c.elementKind == EK_SIGNAL;
    case Grid::Switches: return c.elementKind == EK_TURNOUT;
    case Grid::Crossings: return c.elementKind == EK_LEVEL_CROSSING;
    case Grid::Detectors: return c.elementKind == EK_DETECTOR;
    case Grid::Independent: return c.elementType == ET_INDEP_DEVICE;
  }
  return false;
}

// Writes one device line. The literal columns repeat the value positions of the tables in
// FillDevInfo, so moving a column means changing both.
void GridRow(const LayoutCell& c, int x, int y, Grid t) {
  Row r = Columns();
  r.at(5, (Num("%2d", x) + "," + Num("%2d", y)).c_str());
  std::string label = NumOrNone(c.label, c.label == 0);
  // Bit 4 is masked out before the comparison: flags 3 and 7 both give "no", while 1, or 5, gives
  // "yes".
  std::string restrict = Str((c.controlFlags & ~4) != 3 ? IDS_YES : IDS_NO);
  switch (t) {
    case Grid::Signals:
      r.at(16, label.c_str()).at(27, Address(c.address).c_str()).at(38, Address(c.secondAddress).c_str());
      r.at(49, restrict.c_str()).at(60, PulseText(c.commandLetter).c_str()).at(70, BlockOf(c).c_str());
      break;
    case Grid::Switches:
      r.at(16, label.c_str()).at(27, Address(c.address).c_str()).at(49, restrict.c_str());
      r.at(60, PulseText(c.commandLetter).c_str()).at(70, BlockOf(c).c_str());
      break;
    case Grid::Crossings:
      r.at(27, Address(c.address).c_str()).at(60, PulseText(c.commandLetter).c_str()).at(70, BlockOf(c).c_str());
      break;
    case Grid::Detectors:
      // Here the label is the identification and 0 is a valid one; values from 128 up show the
      // dash. In the other tables 0 is the empty label.
      r.at(27, NumOrNone(c.label, c.label >= 128).c_str()).at(70, BlockOf(c).c_str());
      break;
    case Grid::Independent:
      r.at(16, label.c_str()).at(27, Address(c.address).c_str()).at(60, PulseText(c.commandLetter).c_str());
      break;
  }
  r.add();
}

// Walks the grid twice with the same test, first for the count in the title, then for the rows.
// With x in the outer loop the devices are listed grid column by grid column.
void GridTable(Grid t, UINT title, const Column* cols, int ncols, bool last) {
  int count = 0;
  for (int x = 0; x < GridWidth; ++x)
    for (int y = 0; y < GridHeight; ++y)
      count += InTable(GridCell(x, y), t);
  Table(title, count, cols, ncols, [&] {
    for (int x = 0; x < GridWidth; ++x)
      for (int y = 0; y < GridHeight; ++y)
        if (InTable(GridCell(x, y), t))
          GridRow(GridCell(x, y), x, y, t);
  }, last);
}

}  // namespace

// Only appends, so a caller wanting a fresh report must first empty both the list box and the
// block, as the refresh command does.
void FillDevInfo() {
  AddDevInfoLine(LayoutFileName);
  AddDevInfoLine(std::string(strlen(LayoutFileName), '+').c_str());
  AddDevInfoLine("");
  // Without sections the report ends after its heading, and devices on the grid are not listed
  // either.
  if (SectionCount == 0)
    return;

  static const Column sectionCols[] = {{1, 1, IDS_POSITION},   {13, 16, IDS_LABEL},      {25, 27, IDS_LENGTH},
                                       {35, 38, IDS_ADJUST_LENGTH}, {46, 49, IDS_SPEED}, {57, 60, IDS_END_SIGNAL},
                                       {70, 70, IDS_BLOCK}};
  int listed = 0;
  for (int i = 0; i < SectionCount; ++i)
    listed += Listed(SectionTable[i]);
  Table(IDS_SECTIONS, listed, sectionCols, 7, [] {
    for (int i = 0; i < SectionCount; ++i) {
      const SectionRecord& s = SectionTable[i];
      if (!Listed(s))
        continue;
      char pos[32];
      // Two-digit coordinates make this 11 characters, which exactly fills columns 1 to 11 between
      // the bars at 0 and 12.
      snprintf(pos, sizeof pos, "%2d,%2d %2d,%2d", s.endAX, s.endAY, s.endBX, s.endBY);
      Row r = Columns();
      r.at(1, pos).at(16, NumOrNone(s.label, s.label == 0).c_str()).at(27, Num("%3d", s.cellCount).c_str());
      // The speed is stored in tens: 12 prints as 120, and from 31 up it counts as no speed and
      // prints the dash.
      r.at(38, Num("%3d", s.length).c_str()).at(49, NumOrNone(s.maxSpeed10 * 10, s.maxSpeed10 >= 31).c_str());
      r.at(60, Str(s.sectFlags ? IDS_YES : IDS_NO).c_str());
      r.at(70, s.electricBlock < 0 ? "  -" : Num("% 3d", s.electricBlock).c_str());
      r.add();
    }
  }, false);

  static const Column signalCols[] = {{1, 5, IDS_POSITION},   {13, 16, IDS_LABEL},    {24, 27, IDS_ADDRESS},
                                      {35, 38, IDS_BP_RELAYS}, {46, 49, IDS_RESTRICT}, {57, 60, IDS_PULSE_LEN},
                                      {70, 70, IDS_BLOCK}};
  static const Column switchCols[] = {{1, 5, IDS_POSITION},   {13, 16, IDS_LABEL},     {24, 27, IDS_ADDRESS},
                                      {46, 49, IDS_RESTRICT}, {57, 60, IDS_PULSE_LEN}, {70, 70, IDS_BLOCK}};
  static const Column crossingCols[] = {
      {1, 5, IDS_POSITION}, {24, 27, IDS_ADDRESS}, {57, 60, IDS_PULSE_LEN}, {70, 70, IDS_BLOCK}};
  static const Column detectorCols[] = {{1, 5, IDS_POSITION}, {24, 27, IDS_IDENTIFICATION}, {70, 70, IDS_BLOCK}};
  static const Column independentCols[] = {
      {1, 5, IDS_POSITION}, {13, 16, IDS_LABEL}, {24, 27, IDS_ADDRESS}, {57, 60, IDS_PULSE_LEN}};
  GridTable(Grid::Signals, IDS_SIGNALS, signalCols, 7, false);
  GridTable(Grid::Switches, IDS_SWITCHES, switchCols, 6, false);
  GridTable(Grid::Crossings, IDS_LEVEL_CROSSING, crossingCols, 4, false);
  GridTable(Grid::Detectors, IDS_DETECTORS, detectorCols, 3, false);
  GridTable(Grid::Independent, IDS_INDEP_CONTROLS, independentCols, 4, true);
}

HWND CreateDevInfoWin(HINSTANCE instance, HWND owner) {
  // DevInfoWindow is set by WM_INITDIALOG while this call is still running; the list box handle
  // can only be fetched afterwards.
  HWND w = CreateDialogParamA(instance, "DEVINFOWIN", owner, DevInfoDlgProc, 0);
  if (!w) {
    DebugPrintf("Could not create Device Info Window");
    return nullptr;
  }
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  DevInfoList = GetDlgItem(w, DEVINFO_LIST);
  if (!DevInfoList) {
    DebugPrintf("Could not retrieve the handle of the list Device Info Window");
    // Destroying the window runs WM_DESTROY, which clears DevInfoWindow, so the next attempt
    // starts afresh.
    DestroyWindow(w);
    return nullptr;
  }
  return w;
}

void ShowGlobalInfo(HINSTANCE instance, HWND mainWindow) {
  if (!DevInfoWindow && !CreateDevInfoWin(instance, mainWindow)) {
    MsgBoxWindow(IDS_CANNOT_CREATE_WINDOW);
    return;
  }
  FillDevInfo();
}

namespace {

void CopyReport() {
  if (!DevInfoText)
    return;
  bool ok = false;
  if (OpenClipboard(MainWindow)) {
    EmptyClipboard();
    // The clipboard takes over the memory it is given, so it gets a copy and DevInfoText stays
    // ours to grow and free. The extra byte carries the terminator that CF_TEXT needs.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, DevInfoTextUsed + 1);
    if (copy) {
      memcpy(GlobalLock(copy), GlobalLock(DevInfoText), DevInfoTextUsed + 1);
      GlobalUnlock(DevInfoText);
      GlobalUnlock(copy);
      // Ownership passes only on success; after a failure the copy is still ours and has to be
      // freed.
      ok = SetClipboardData(CF_TEXT, copy) != nullptr;
      if (!ok)
        GlobalFree(copy);
    }
    CloseClipboard();
  }
  if (!ok)
    MsgBoxClipboard(IDS_NO_CLIPBOARD);
}

}  // namespace

INT_PTR CALLBACK DevInfoDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      ShowWindow(dialog, SW_SHOW);
      DevInfoWindow = dialog;
      // A new window starts with an empty list, so text left from before must go to keep the two
      // alike.
      FreeDevInfoText();
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case CMD_REFRESH_DISPLAY:
          // List and block are emptied together before the refill, otherwise the copied or printed
          // text would differ from what is shown.
          SendMessageA(DevInfoList, LB_RESETCONTENT, 0, 0);
          FreeDevInfoText();
          FillDevInfo();
          return TRUE;
        case CMD_COPY_REPORT:
          CopyReport();
          return TRUE;
        case CMD_PRINT:
          // The text is tested after the printer choice, so the test reflects the block as it is
          // when printing starts.
          if (ChoosePrinter(dialog) >= 0 && DevInfoText) {
            // A copy: the abort procedure's pumping may refresh the report.
            std::string text(static_cast<const char*>(GlobalLock(DevInfoText)), DevInfoTextUsed);
            GlobalUnlock(DevInfoText);
            PrintTextReport(dialog, text.c_str());
          }
          return TRUE;
        case CMD_EXIT:
          SendMessageA(dialog, WM_CLOSE, 0, 0);
          return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      // The dialog is modeless, so it is closed with DestroyWindow and not EndDialog.
      DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY:
      SetFocus(MainWindow);
      // Clearing the handle lets ShowGlobalInfo create the window again, and a null list stops
      // AddDevInfoLine from sending to a destroyed control.
      DevInfoWindow = nullptr;
      DevInfoList = nullptr;
      FreeDevInfoText();
      return TRUE;
    case WM_PAINT:
      // Marks the dialog's own area as painted; the controls are windows of their own and paint
      // themselves.
      ValidateRect(dialog, nullptr);
      return TRUE;
  }
  return FALSE;
}
