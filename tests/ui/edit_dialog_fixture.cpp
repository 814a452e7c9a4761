/*
 * Runs a cell dialog on a 40 by 30 grid and records the shared edit buffer around a scripted
 * answer. FillFrom reads the cell that Device wrote, so the cell comes first. Run then calls the
 * opener, which shows the dialog and lets the script act before it returns. The window, grid size
 * and scroll are globals, so SetUp and TearDown set them anew around each test.
 */
#include "edit_dialog_fixture.h"

#include <cstring>

#include "display/layers.h"
#include "engine/cell_clicks.h"
#include "test/testapi.h"
#include "ui/startup.h"
#include "window_fixture.h"

namespace pt = plat::test;

namespace {

constexpr UINT kProbe = WM_APP + 9;
bool ProbeReached = false;
WNDPROC ProbeOriginal = nullptr;

// Reached only by a dialog still running: one that ended is gone before a posted message comes.
LRESULT CALLBACK ProbeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kProbe) {
    ProbeReached = true;
    // Cancel ends the dialog the script left open, so that the opener can return to Run.
    SendMessageA(h, WM_COMMAND, IDCANCEL, 0);
    return 0;
  }
  return CallWindowProcA(ProbeOriginal, h, m, w, l);
}

}  // namespace

void EditDialogTest::SetUp() {
  LayoutFixture::SetUp();
  ResourceInstance = GetModuleHandleA(nullptr);
  MainWindow = uitest::MakeMainWindow(20, 20, 900, 700);
  ASSERT_TRUE(MainWindow);
  GridWidth = 40;
  GridHeight = 30;
  pt::clear_dialogs();
  ResetBoxes();
  PlaceLabelRequest = HideLabelRequest = FALSE;
}

void EditDialogTest::TearDown() {
  pt::clear_dialogs();
  pt::clear_message_boxes();
  uitest::DestroyThreadWindows();
  MainWindow = nullptr;
  ViewScrollX = ViewScrollY = 0;
  LayoutFixture::TearDown();
}

void EditDialogTest::Device(int x, int y, BYTE type, BYTE label, BYTE state) {
  PutCell(x, y, type, 0, state);
  LayoutCell& c = GridCell(x, y);
  c.label = label;
  // Label 5 gets address 4; label 0 would wrap to 65535.
  c.address = WORD(label - 1);
  c.controlFlags = 3;
}

void EditDialogTest::FillFrom(int x, int y) {
  const LayoutCell& c = GridCell(x, y);
  CellEditRecord& b = CellEditBuffer;
  b = CellEditRecord{};
  b.elementType = c.elementType;
  b.elementKind = c.elementKind;
  b.state = c.state;
  b.label = c.label;
  b.address = c.address;
  b.secondAddress = c.secondAddress;
  b.controlMode = c.controlFlags & 3;
  b.commandLetter = c.commandLetter;
  b.electricBlock = -1;
}

EditDialogTest::Outcome EditDialogTest::Run(void (*opener)(HWND, int, int), int x, int y,
                                            std::function<void(HWND)> script) {
  Outcome o{};
  pt::set_dialog_script([&](const pt::DialogShown& d) {
    o.opened = CellEditBuffer;
    script(d.dlg);
    o.after = CellEditBuffer;
    ProbeReached = false;
    ProbeOriginal =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(d.dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ProbeProc)));
    // Posted, not sent: a sent message would reach the window at once, even after the script's
    // button had ended the dialog, and leftOpen would be true every time.
    PostMessageA(d.dlg, kProbe, 0, 0);
  });
  opener(MainWindow, x, y);
  // The script holds references to locals of Run, so it must not stay set after the return.
  pt::set_dialog_script(nullptr);
  o.leftOpen = ProbeReached;
  return o;
}

void EditDialogTest::ResetBoxes() {
  pt::clear_message_boxes();
  pt::set_message_box_script([](const pt::MessageBoxShown&) { return IDOK; });
}

std::vector<std::string> EditDialogTest::Boxes() {
  std::vector<std::string> texts;
  for (const auto& b : pt::message_boxes()) texts.push_back((b.caption == "Sorry" ? "Sorry: " : "") + b.text);
  return texts;
}

std::string DialogField(HWND dlg, int id) {
  char text[300] = {};
  GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

// Compares whole records byte by byte, padding included.
bool SameBuffer(const CellEditRecord& a, const CellEditRecord& b) { return memcmp(&a, &b, sizeof a) == 0; }
