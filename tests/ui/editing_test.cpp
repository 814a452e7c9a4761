// Layout editing in the running program, driven as a user would: the symbol
// panel, turning and removing, the polarity display, the region clipboard and
// grades, through injected mouse input on the main window.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "display/grades.h"
#include "display/layers.h"
#include "display/region_clipboard.h"
#include "display/symbol_panel.h"
#include "engine/engine_hooks.h"
#include "model/cell_edit.h"
#include "model/sections.h"
#include "model/tables.h"
#include "model/topology.h"
#include "program_fixture.h"
#include "resources/ids.h"
#include "test/testapi.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/messages.h"
#include "ui/startup.h"
#include "resources/ids_dialogs.h"

namespace {

using uitest::ProgramRun;
using uitest::Settle;
namespace pt = plat::test;

// The start's "help file not found" box is answered and gone, the window takes input again.
void StartDone() {
  for (int i = 0; i < 200 && (pt::message_boxes().empty() || !IsWindowEnabled(MainWindow)); ++i) Settle(20);
  Settle(200);
}

void Command(WORD id) {
  PostMessageA(MainWindow, WM_COMMAND, id, 0);
  Settle(1500);
}

// The client point of a layout pixel.
POINT Client(int px, int py) { return POINT{px - ViewScrollX.load(), py - ViewScrollY.load()}; }

void ClickButton(int button) {
  pt::click_client(SymbolPanelWindow, 4 + 33 * (button % 4) + 15, 4 + 33 * (button / 4) + 15);
  Settle(100);
}

// The dragged symbol's corner is the pointer: a click just above and left of a cell lays into it.
void Lay(int x, int y) {
  const POINT p = Client(x * 20 - 2, y * 20 - 2);
  pt::click_client(MainWindow, p.x, p.y);
  Settle(100);
}

void RightClick(int x, int y) {
  const POINT p = Client(x * 20 + 10, y * 20 + 10);
  pt::click_client(MainWindow, p.x, p.y, pt::Mouse::Right);
  Settle(100);
}

void BackToPanel() {
  const POINT p = pt::client_point(SymbolPanelWindow, 60, 200);
  pt::mouse_move(p.x, p.y);
  Settle(100);
}

// The drawing of cells (x0, y0) to (x0 + w - 1, y0 + h - 1), rows joined by '/'.
std::string Region(int x0, int y0, int w, int h) {
  std::string out;
  std::vector<std::string> rows;
  std::string all;
  ProgramRun::OnUi([&] {
    // The notation of the tests' layouts: symbol and qualifier per cell.
    for (int y = y0; y < y0 + h; ++y) {
      std::string row;
      for (int x = x0; x < x0 + w; ++x) {
        const LayoutCell& c = GridCell(x, y);
        static const char curves[] = "Lr7J";
        char s = '?', q = ' ';
        switch (c.elementType) {
          case ET_EMPTY: s = '.'; break;
          case ET_END: s = 'E'; break;
          case ET_STRAIGHT: s = (c.orientation & 1) ? '|' : '-'; break;
          case ET_CURVE: s = curves[c.orientation & 3]; break;
          case ET_TURNOUT: s = 'T', q = char('0' + c.orientation); break;
          case ET_CROSSING: s = '+', q = char('0' + c.orientation); break;
          case ET_SIGNAL: s = 'S', q = char('0' + c.orientation); break;
          default: break;
        }
        row += s;
        row += q;
      }
      rows.push_back(row);
    }
  });
  for (size_t i = 0; i < rows.size(); ++i) out += (i ? "/" : "") + rows[i];
  return out;
}

// Buttons of the generic set.
constexpr int B_STRAIGHT = 0, B_CURVE = 1, B_CROSSING = 7, B_TURNOUT = 9, B_SIGNAL = 16, B_ERASER = 31;

// The oval, cells (10, 3) to (13, 5).
void DrawOval() {
  ClickButton(B_CURVE);
  Lay(10, 5);
  RightClick(16, 10);  // turns the tool, lays nothing
  Lay(10, 3);
  RightClick(16, 10);
  Lay(13, 3);
  RightClick(16, 10);
  Lay(13, 5);
  ClickButton(B_STRAIGHT);
  for (int x : {11, 12}) {
    Lay(x, 3);
    Lay(x, 5);
  }
  RightClick(16, 10);
  Lay(10, 4);
  Lay(13, 4);
}

TEST(EditingTest, DrawsFromThePanelTurnsRemovesAndShowsPolarity) {
  ProgramRun run;
  std::string oval, turned, removed, panelTitle;
  bool panelShown = false, hintAfterTrack = true, hintAfterTurnout = false;
  WORD addressAfterTurn = 0;
  int sections = 0, sectionsAfter = 0, labelKept = 0;
  BYTE polarityBefore = 0, polarityAfter = 0, modeOn = 0;
  int startBefore = -1, startAfter = -1;
  run.Run("", [&] {
    StartDone();
    panelShown = SymbolPanelWindow && IsWindowVisible(SymbolPanelWindow);
    if (!panelShown) {
      PostMessageA(MainWindow, WM_CLOSE, 0, 0);
      return;
    }
    panelTitle = uitest::WindowText(SymbolPanelWindow);
    DrawOval();
    BackToPanel();
    hintAfterTrack = TimedHintWindow.load() != nullptr;
    oval = Region(10, 3, 4, 3);
    pt::save_screenshot(pt::read_screen(), "editor_panel.bmp");

    ClickButton(B_TURNOUT);
    Lay(15, 4);
    BackToPanel();
    hintAfterTurnout = TimedHintWindow.load() != nullptr;
    ClickButton(B_CROSSING);
    Lay(16, 4);
    BackToPanel();
    ProgramRun::OnUi([] { GridCell(15, 4).address = 12; });
    RightClick(15, 4);
    RightClick(16, 4);
    ProgramRun::OnUi([&] { addressAfterTurn = GridCell(15, 4).address; });
    turned = Region(15, 4, 2, 1);
    BackToPanel();
    ClickButton(B_ERASER);
    Lay(15, 4);
    BackToPanel();
    removed = Region(15, 4, 2, 1);

    Command(CMD_DEVICE_EDIT);
    ProgramRun::OnUi([&] { sections = SectionCount; });
    Command(CMD_POLARITY_RESET);
    ProgramRun::OnUi([&] {
      modeOn = BYTE(PolarityMode);
      polarityBefore = GridCell(11, 3).polarity;
      const SectionRecord* s = GetSectRec(GridCell(11, 3).sectionId);
      if (s) startBefore = s->polStartX * 100 + s->polStartY * 10 + s->polStartSide;
    });
    const POINT p = Client(11 * 20 + 10, 3 * 20 + 10);
    pt::click_client(MainWindow, p.x, p.y);
    Settle(300);
    ProgramRun::OnUi([&] {
      polarityAfter = GridCell(11, 3).polarity;
      const SectionRecord* s = GetSectRec(GridCell(11, 3).sectionId);
      if (s) startAfter = s->polStartX * 100 + s->polStartY * 10 + s->polStartSide;
    });
    pt::save_screenshot(pt::read_screen(), "editor_polarity.bmp");
    // Back to design, an element laid elsewhere: the oval's section keeps what was set for it.
    ProgramRun::OnUi([] { GetSectRec(GridCell(11, 3).sectionId)->label = 42; });
    Command(CMD_LAYOUT_DESIGN);
    ClickButton(B_STRAIGHT);
    Lay(20, 10);
    BackToPanel();
    Command(CMD_DEVICE_EDIT);
    ProgramRun::OnUi([&] {
      sectionsAfter = SectionCount;
      labelKept = GetSectRec(GridCell(11, 3).sectionId)->label;
    });
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  ASSERT_TRUE(panelShown);
  EXPECT_EQ(panelTitle, "Symbols");
  EXPECT_EQ(oval, "r - - 7 /| . . | /L - - J ");
  EXPECT_FALSE(hintAfterTrack);
  EXPECT_TRUE(hintAfterTurnout);
  // Turned in place, the turnout keeps its settings.
  EXPECT_EQ(turned, "T1+1");
  EXPECT_EQ(addressAfterTurn, 12);
  EXPECT_EQ(removed, ". +1");
  // The oval is one section and the crossing another.
  EXPECT_EQ(sections, 2);
  EXPECT_EQ(modeOn, 1);
  EXPECT_NE(polarityBefore, 0x77);
  // A click reverses the section: the walk enters the straight by its other side.
  EXPECT_EQ(polarityAfter & 0x0F, (polarityBefore & 0x0F) ^ 2);
  EXPECT_NE(startAfter, startBefore);
  EXPECT_EQ(sectionsAfter, 3);
  EXPECT_EQ(labelKept, 42);
}

// Presses at a layout pixel, holds past the click timer, drags to another and releases.
void Drag(int x0, int y0, int x1, int y1) {
  const POINT a = pt::client_point(MainWindow, x0 - ViewScrollX, y0 - ViewScrollY);
  const POINT b = pt::client_point(MainWindow, x1 - ViewScrollX, y1 - ViewScrollY);
  pt::mouse_move(a.x, a.y);
  pt::mouse_down();
  Settle(400);
  pt::mouse_move(b.x, b.y);
  Settle(50);
  pt::mouse_up();
  Settle(800);
}

// A press on a cell held past the click timer: the paste popup when a block is there.
void HoldOn(int x, int y) { Drag(x * 20 + 5, y * 20 + 5, x * 20 + 5, y * 20 + 5); }

TEST(EditingTest, RegionsCopiedPastedAndUndoneWithTheMouse) {
  ProgramRun run;
  std::vector<std::vector<pt::MenuItemShown>> popups;
  int answer = 0;
  pt::set_popup_menu_script([&](const pt::PopupMenuShown& m) {
    popups.push_back(m.items);
    return answer;
  });
  std::string copied, pasted, undone, afterBadBlock, cut;
  bool undoGreyedAfterNew = false;
  size_t popupsBeforeBadBlock = 0, popupsAfterBadBlock = 0;
  run.Run("", [&] {
    StartDone();
    ProgramRun::OnUi([] {
      PlaceSymbolAtCell(10, 8, ET_STRAIGHT);
      PlaceSymbolAtCell(11, 8, ET_TURNOUT);
      PlaceSymbolAtCell(12, 8, ET_STRAIGHT);
      for (int x = 18; x < 24; ++x) PlaceSymbolAtCell(x, 8, ET_STRAIGHT);  // track to paste over
      InvalidateRect(MainWindow, nullptr, FALSE);
    });
    Settle(100);
    answer = CMD_REGION_COPY;
    Drag(10 * 20 + 2, 8 * 20 + 2, 13 * 20 - 2, 9 * 20 - 2);  // cells 10..12 of row 8
    copied = Region(10, 8, 3, 1);
    answer = CMD_REGION_PASTE;
    HoldOn(20, 8);
    // The outline follows the pointer until a click drops it two cells further right.
    const POINT drop = pt::client_point(MainWindow, 21 * 20 + 3 - ViewScrollX, 8 * 20 + 3 - ViewScrollY);
    pt::mouse_move(drop.x, drop.y);
    Settle(50);
    pt::click(drop.x, drop.y);
    Settle(800);
    pasted = Region(18, 8, 6, 1);
    pt::save_screenshot(pt::read_screen(), "editor_paste.bmp");
    answer = CMD_REGION_UNDO;
    HoldOn(30, 12);
    undone = Region(18, 8, 6, 1);
    // A new layout: the block may still be pasted, but not undone.
    ProgramRun::OnUi([] { ResetToEmptyLayout(MainWindow); });
    Command(CMD_LAYOUT_DESIGN);
    answer = 0;
    HoldOn(30, 12);
    if (!popups.empty())
      for (const auto& item : popups.back())
        if (item.id == CMD_REGION_UNDO) undoGreyedAfterNew = (item.flags & MF_GRAYED) != 0;
    // A block of another program that is short of its header: no popup, nothing changes.
    ProgramRun::OnUi([] {
      PlaceSymbolAtCell(10, 8, ET_STRAIGHT);
      OpenClipboard(MainWindow);
      EmptyClipboard();
      HGLOBAL m = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4096);
      SetClipboardData(CF_REGION_BLOCK, m);
      CloseClipboard();
    });
    popupsBeforeBadBlock = popups.size();
    answer = CMD_REGION_PASTE;
    HoldOn(30, 12);
    popupsAfterBadBlock = popups.size();
    afterBadBlock = Region(10, 8, 3, 1);
    answer = CMD_REGION_CUT;
    Drag(10 * 20 + 2, 8 * 20 + 2, 11 * 20 - 2, 9 * 20 - 2);
    cut = Region(10, 8, 1, 1);
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  pt::set_popup_menu_script({});
  EXPECT_EQ(copied, "- T0- ");
  ASSERT_GE(popups.size(), 3u);
  ASSERT_EQ(popups[0].size(), 3u);
  EXPECT_EQ(popups[0][0].text, "Copy");
  EXPECT_EQ(popups[0][1].text, "Cut");
  EXPECT_EQ(popups[0][2].text, "Cancel");
  ASSERT_EQ(popups[1].size(), 3u);
  EXPECT_EQ(popups[1][0].text, "Paste");
  EXPECT_EQ(popups[1][1].text, "Abort");
  EXPECT_EQ(popups[1][2].text, "Undo");
  EXPECT_EQ(popups[1][2].flags & MF_GRAYED, 0u);
  EXPECT_EQ(pasted, "E - - - T0E ");  // the sections built after the paste end the track
  EXPECT_EQ(undone, "E - - - - E ");
  EXPECT_TRUE(undoGreyedAfterNew);
  EXPECT_EQ(popupsAfterBadBlock, popupsBeforeBadBlock);
  EXPECT_EQ(afterBadBlock, "- . . ");
  EXPECT_EQ(cut, ". ");
}

TEST(EditingTest, AGradeDrawnAlongTheTrackAndTheLayoutPictureOnTheClipboard) {
  ProgramRun run;
  int first = 0, middle = 0, last = 0, engineReads = 0;
  std::string prompt;
  HBITMAP ownRefused = nullptr, otherTaken = nullptr;
  pt::set_dialog_script([&](const pt::DialogShown& d) {
    char title[128] = "";
    GetWindowTextA(d.dlg, title, sizeof title);
    prompt = title;
    SetDlgItemTextA(d.dlg, ENTER_STRING_TEXT, "4");
    pt::press_button(d.dlg, IDOK);
  });
  run.Run("", [&] {
    StartDone();
    ProgramRun::OnUi([] {
      for (int x = 10; x < 18; ++x) PlaceSymbolAtCell(x, 6, ET_STRAIGHT);
      InvalidateRect(MainWindow, nullptr, FALSE);
    });
    Settle(100);
    PostMessageA(MainWindow, WM_COMMAND, CMD_CREATE_GRADE, 0);
    Settle(600);
    const POINT start = pt::client_point(MainWindow, 11 * 20 + 10 - ViewScrollX, 6 * 20 + 10 - ViewScrollY);
    pt::mouse_move(start.x, start.y);
    pt::mouse_down();
    Settle(50);
    for (int x = 12; x <= 15; ++x) {
      const POINT p = pt::client_point(MainWindow, x * 20 + 10 - ViewScrollX, 6 * 20 + 10 - ViewScrollY);
      pt::mouse_move(p.x, p.y);
      Settle(50);
    }
    pt::mouse_up();
    Settle(1000);
    ProgramRun::OnUi([&] {
      first = GetCellGrade(11, 6, 3);
      middle = GetCellGrade(13, 6, 3);
      last = GetCellGrade(15, 6, 3);
      engineReads = Hooks.GetCellGrade(11, 6, 3);
    });
    pt::save_screenshot(pt::read_screen(), "editor_grade.bmp");

    Command(CMD_COPY_LAYOUT);
    Command(CMD_BG_CLIPBOARD);
    ownRefused = BackgroundPicture;
    ProgramRun::OnUi([] {
      HDC screen = GetDC(nullptr);
      HBITMAP other = CreateCompatibleBitmap(screen, 700, 300);
      ReleaseDC(nullptr, screen);
      OpenClipboard(MainWindow);
      EmptyClipboard();
      SetClipboardData(CF_BITMAP, other);
      CloseClipboard();
    });
    Command(CMD_BG_CLIPBOARD);
    otherTaken = BackgroundPicture;
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  pt::set_dialog_script({});
  EXPECT_EQ(prompt, "Enter the gradient (0 to 20 %)");
  EXPECT_EQ(first, 0x84);
  EXPECT_EQ(middle, 4);
  EXPECT_EQ(last, 0x44);
  EXPECT_EQ(engineReads, 0x84);
  EXPECT_EQ(ownRefused, nullptr);
  EXPECT_NE(otherTaken, nullptr);
  EXPECT_EQ(BackgroundPictureSize.cx, 700);
}

}  // namespace
