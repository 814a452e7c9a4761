// Itinerary recording driven as a user would: mouse drags over a layout, the
// popup after each drag, the prompts; the record it makes, checked.
#include "display/itinerary_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "display/itineraries.h"
#include "display/itinerary_view.h"
#include "display/layers.h"
#include "display/itinerary_fixture.h"
#include "display/view_fixture.h"
#include "model/config.h"
#include "model/sections.h"
#include "resources/ids.h"
#include "test/testapi.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/main_window.h"

namespace {

namespace pt = plat::test;

WNDPROC ViewProcedure = nullptr;

// The main window's part in a recording: its clicks and the popup's commands.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN && ItineraryCreateMode) {
    ItiRecordClick(hwnd, RecordStartPending);
    return 0;
  }
  if (msg == WM_COMMAND && LOWORD(wp) >= CMD_ITI_CONTINUE && LOWORD(wp) <= CMD_ITI_ABANDON) {
    ItiPopupCommand(LOWORD(wp));
    return 0;
  }
  if (msg == WM_COMMAND) return 0;
  return CallWindowProcA(ViewProcedure, hwnd, msg, wp, lp);
}

// A ring: section 1 from (1, 2) round the left to the signal (3, 0) that faces
// a train running that way; section 5 from (4, 0) round the right to (6, 2);
// a siding (2) between the turnouts (2, 2) and (5, 2).
struct ItiRecording : ViewFixture {
  void SetUp() override {
    ViewFixture::SetUp();
    DrawLayout({"r - - S2- - - 7 ",
                "|   r - - 7   | ",
                "L - M2- - T0- J "});
    for (int x : {2, 5}) {
      GridCell(x, 2).label = BYTE(x);
      GridCell(x, 2).controlFlags = 2;
    }
    ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
    ViewWidth = GridWidth * 20;
    ViewHeight = GridHeight * 20;
    Repaint();
    ConnectItineraryView();
    Parameters.MiniRevWait = 300;
    ViewProcedure = WNDPROC(SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(RecordingProc)));
    pt::set_popup_menu_script([this](const pt::PopupMenuShown& m) {
      popups.push_back(m);
      if (choices.empty()) return 0;
      const int id = choices.front();
      choices.pop_front();
      return id;
    });
    pt::set_dialog_script([this](const pt::DialogShown& d) {
      const std::string typed = answers.empty() ? "" : answers.front();
      if (!answers.empty()) answers.pop_front();
      prompts.push_back(WindowText(d.dlg));
      SetDlgItemTextA(d.dlg, ENTER_STRING_TEXT, typed.c_str());
      pt::press_button(d.dlg, IDOK);
    });
    pt::set_message_box_script([](const pt::MessageBoxShown&) { return IDOK; });
  }
  void TearDown() override {
    SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(ViewProcedure));
    pt::set_popup_menu_script(nullptr);
    pt::clear_popup_menus();
    pt::clear_dialogs();
    pt::clear_message_boxes();
    ResetItineraryRecordState();
    ReleaseAllItineraries();
    DisconnectItineraryView();
    ViewFixture::TearDown();
  }
  static std::string WindowText(HWND w) {
    char text[256] = "";
    GetWindowTextA(w, text, sizeof text);
    return text;
  }
  POINT Centre(int x, int y) const { return pt::client_point(window, x * 20 + 10, y * 20 + 10); }
  // The hand: each move waits until the recorder has the count of cells it makes.
  struct Move {
    int x, y, count;
  };
  std::atomic<bool> handFailed{false};
  void Drag(const std::vector<Move>& moves, bool start) {
    if (start) {
      const POINT p = Centre(moves[0].x, moves[0].y);
      pt::mouse_move(p.x, p.y);
    }
    if (!start && !pt::wait_until([] { return Recording.dragging; })) handFailed = true;
    pt::mouse_down();
    if (!pt::wait_until([] { return Recording.dragging; })) handFailed = true;
    for (const Move& m : moves) {
      const POINT p = Centre(m.x, m.y);
      pt::mouse_move(p.x, p.y);
      if (!pt::wait_until([&] { return Recording.count == m.count; }, 5000)) handFailed = true;
    }
    pt::mouse_up();
    if (!pt::wait_until([] { return !Recording.dragging; })) handFailed = true;
  }
  // Runs the window's messages until the condition holds.
  bool PumpUntil(const std::function<bool()>& done) {
    const DWORD until = GetTickCount() + 30000;
    while (!done()) {
      if (int(GetTickCount() - until) > 0) return false;
      MSG m;
      if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      } else {
        WaitMessageTimeout();
      }
    }
    return true;
  }
  static void WaitMessageTimeout() { MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT); }

  std::deque<int> choices;
  std::deque<std::string> answers;
  std::vector<pt::PopupMenuShown> popups;
  std::vector<std::string> prompts;
};

UINT ItemFlags(const pt::PopupMenuShown& m, UINT id) {
  for (const auto& i : m.items)
    if (i.id == id) return i.flags;
  return ~0u;
}

TEST_F(ItiRecording, APauseAWaitAReversalAndALoopRecordedByDragging) {
  // first drag: round the left to the signal, with a step back on the way;
  // then a pause (61 s is asked again), a wait for train 3 on section 5, continue
  choices = {CMD_ITI_PAUSE, CMD_ITI_WAIT_TRAIN, CMD_ITI_CONTINUE,
             // second drag: round the right to (6, 2); go backward, continue
             CMD_ITI_BACKWARD, CMD_ITI_CONTINUE,
             // third drag: back round the right and the left to the start; close
             CMD_ITI_LOOP};
  answers = {"61", "20", "81", "3", "5", "Shuttle"};
  BeginItiRecording(0);
  ASSERT_TRUE(ItineraryCreateMode);
  std::thread hand([&] {
    Drag({{1, 2, 1}, {0, 2, 2}, {0, 1, 3}, {0, 2, 2}, {0, 1, 3}, {0, 0, 4}, {1, 0, 5}, {2, 0, 6}, {3, 0, 7}}, true);
    Drag({{4, 0, 8}, {5, 0, 9}, {6, 0, 10}, {7, 0, 11}, {7, 1, 12}, {7, 2, 13}, {6, 2, 14}}, false);
    // the turned entry on (6, 2) is added when the drag begins
    Drag({{7, 2, 16}, {7, 1, 17}, {7, 0, 18}, {6, 0, 19}, {5, 0, 20}, {4, 0, 21}, {3, 0, 22}, {2, 0, 23}, {1, 0, 24},
          {0, 0, 25}, {0, 1, 26}, {0, 2, 27}, {1, 2, 28}},
         false);
  });
  const bool finished = PumpUntil([] { return !ItineraryCreateMode; });
  hand.join();
  ASSERT_TRUE(finished);
  EXPECT_FALSE(handFailed);
  EXPECT_TRUE(choices.empty());
  EXPECT_TRUE(answers.empty());
  ASSERT_EQ(prompts.size(), 6u);
  EXPECT_EQ(prompts[0], "Enter a Pause Time (max 60 seconds) on this Section");
  EXPECT_EQ(prompts[2], "Enter the Id of the Train you are waiting for (0 for any)");
  EXPECT_EQ(prompts[4], "Enter the Section on which the awaited Train must be");
  EXPECT_EQ(prompts[5], "Give a name to this Itinerary (max 31 char)");

  // the popups: the waits offered at the signal, the loop only back on a cell passed
  ASSERT_GE(popups.size(), 6u);
  const std::vector<UINT> order = {CMD_ITI_CONTINUE, CMD_ITI_PAUSE, CMD_ITI_WAIT_TRAIN, CMD_ITI_WAIT_EVENT,
                                   CMD_ITI_LOOP, CMD_ITI_BACKWARD, CMD_ITI_ABANDON};
  ASSERT_EQ(popups[0].items.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(popups[0].items[i].id, order[i]);
  EXPECT_EQ(popups[0].items[0].text, "&Continue");
  EXPECT_FALSE(ItemFlags(popups[0], CMD_ITI_PAUSE) & MF_GRAYED);
  EXPECT_TRUE(ItemFlags(popups[0], CMD_ITI_LOOP) & MF_GRAYED);
  EXPECT_TRUE(ItemFlags(popups[3], CMD_ITI_PAUSE) & MF_GRAYED) << "no signal ahead at (6, 2)";
  EXPECT_FALSE(ItemFlags(popups[3], CMD_ITI_BACKWARD) & MF_GRAYED);
  EXPECT_TRUE(ItemFlags(popups[4], CMD_ITI_BACKWARD) & MF_GRAYED) << "already going backward here";
  EXPECT_FALSE(ItemFlags(popups.back(), CMD_ITI_LOOP) & MF_GRAYED);

  // the record: section 1, section 5 reversing, and the loop back to 1 the other way
  const ItineraryRecord* r = ItineraryTable[0];
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "Shuttle");
  EXPECT_EQ(r->slot, 0);
  EXPECT_EQ(r->valid, 1);
  ASSERT_EQ(r->stepCount, 3);
  const ItineraryStep* s = ItiSteps(const_cast<ItineraryRecord*>(r));
  EXPECT_EQ(s[0].sectionId, 1);
  EXPECT_EQ(s[0].entryX, 1);
  EXPECT_EQ(s[0].exitX, 3);
  EXPECT_EQ(s[0].pauseMs, 20000u);
  EXPECT_EQ(s[0].waitTrain, 3);
  EXPECT_EQ(s[0].waitSectionLabel, 5);
  EXPECT_EQ(s[1].sectionId, 5);
  EXPECT_EQ(s[1].entryX, 4);
  EXPECT_EQ(s[1].exitX, 6);
  EXPECT_EQ(s[1].reversing, 1);
  EXPECT_EQ(s[2].nextStep, 0);
  EXPECT_EQ(s[2].reversing, 1);
  EXPECT_EQ(s[2].entryX, 3);
  EXPECT_EQ(s[2].exitX, 1);
  // and it passes the check
  ItineraryRecord* copy = AllocItiRecord(ITI_STEPS);
  CopyItiRecord(copy, r);
  EXPECT_EQ(CheckItinerary(copy, 1), 1);
  FreeItiRecord(copy);
}

TEST_F(ItiRecording, AStartOffPlainTrackIsRefusedAndEndsTheMode) {
  BeginItiRecording(0);
  const POINT p = Centre(2, 2);  // a turnout
  pt::mouse_move(p.x, p.y);
  pt::mouse_down();
  PumpUntil([] { return !ItineraryCreateMode; });
  pt::mouse_up();
  EXPECT_FALSE(ItineraryCreateMode);
  EXPECT_TRUE(Recording.startRefused);
  EXPECT_TRUE(popups.empty());
  EXPECT_EQ(ItineraryTable[0], nullptr);
}

TEST_F(ItiRecording, ATurnoutAtTheEndOfADragIsDroppedAndAbandonLeavesNothing) {
  choices = {CMD_ITI_ABANDON};
  BeginItiRecording(0);
  std::thread hand([&] { Drag({{4, 1, 1}, {5, 1, 2}, {5, 2, 3}}, true); });
  PumpUntil([] { return !ItineraryCreateMode; });
  hand.join();
  EXPECT_FALSE(handFailed);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(Recording.popupIndex, 1) << "the turnout entry dropped: the popup acts on (5, 1)";
  EXPECT_EQ(Recording.count, 0) << "abandoned";
  EXPECT_EQ(ItineraryTable[0], nullptr);
}

TEST_F(ItiRecording, DraggingBackToTheFirstCellEmptiesThePath) {
  BeginItiRecording(0);
  std::thread hand([&] { Drag({{4, 1, 1}, {3, 1, 2}, {4, 1, 0}}, true); });
  PumpUntil([] { return !ItineraryCreateMode; });
  hand.join();
  EXPECT_FALSE(handFailed);
  EXPECT_TRUE(popups.empty());
  const auto boxes = pt::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "This Itinerary is not valid");
  EXPECT_EQ(ItineraryTable[0], nullptr);
}

// The record made from a list, without the mouse.
TEST_F(ItiRecording, ARecordFromAListThatNeverLeavesItsSectionIsTooShort) {
  RecordedStep list[3] = {};
  const int cells[3][2] = {{1, 0}, {2, 0}, {3, 0}};
  for (int i = 0; i < 3; ++i) {
    list[i].x = static_cast<signed char>(cells[i][0]);
    list[i].y = static_cast<signed char>(cells[i][1]);
    list[i].entrySide = 3;
    list[i].exitSide = 1;
  }
  list[1].waitEvent = 9;
  ItineraryRecord* record = AllocItiRecord(ITI_STEPS + 1);
  EXPECT_EQ(BuildRecordedIti(list, 3, record), 1);
  EXPECT_EQ(record->stepCount, 1);
  EXPECT_EQ(ItiSteps(record)[0].nextStep, 0);
  EXPECT_EQ(ItiSteps(record)[1].nextStep, 0);
  EXPECT_EQ(ItiSteps(record)[0].waitEvent, 9);
  EXPECT_EQ(CheckItinerary(record, 1), 0) << "refused as too short";
  FreeItiRecord(record);
}

// The popup's prompts on the entry it acts on: answers out of range asked again
// or ignored, as each prompt has it.
TEST_F(ItiRecording, ThePromptsTakeOnlyTheirRangeOfNumbers) {
  Recording.list = static_cast<RecordedStep*>(std::calloc(RECORDED_STEPS, sizeof(RecordedStep)));
  Recording.count = 2;
  Recording.popupIndex = 1;
  RecordedStep& e = Recording.list[1];
  struct Case {
    const char* what;
    int command;
    std::deque<std::string> typed;
    DWORD pause;
    SHORT event;
    BYTE train;
    WORD section;
  } cases[] = {
      {"a pause of 61 s is asked again", CMD_ITI_PAUSE, {"61", "x", "60"}, 60000, 0, 0, 0},
      {"train 81 and section 0 are asked again", CMD_ITI_WAIT_TRAIN, {"81", "2", "0", "7"}, 60000, 0, 2, 7},
      {"event 0 changes nothing", CMD_ITI_WAIT_EVENT, {"0"}, 60000, 0, 2, 7},
      {"event 256 changes nothing", CMD_ITI_WAIT_EVENT, {"256"}, 60000, 0, 2, 7},
      {"a word changes nothing", CMD_ITI_WAIT_EVENT, {"five"}, 60000, 0, 2, 7},
      {"event 5 takes the train wait's place", CMD_ITI_WAIT_EVENT, {"5"}, 60000, 5, 0, 0},
  };
  for (Case& c : cases) {
    answers = c.typed;
    ItiPopupCommand(c.command);
    EXPECT_TRUE(answers.empty()) << c.what;
    EXPECT_EQ(e.pauseMs, c.pause) << c.what;
    EXPECT_EQ(e.waitEvent, c.event) << c.what;
    EXPECT_EQ(e.waitTrain, c.train) << c.what;
    EXPECT_EQ(e.waitSectionLabel, c.section) << c.what;
    EXPECT_TRUE(Recording.optionsPending) << c.what;
  }
}

}  // namespace
