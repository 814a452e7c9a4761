// Train commands: the placement drag driven by injected mouse input (hidden,
// clipped cursor, capture, right-click turns, everything put back on every
// way out), placing onto the shown itinerary, the train menus' commands and
// the selected-train keys.
#include "engine/train_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/itineraries.h"
#include "engine/engine_fixture.h"
#include "engine/reservation.h"
#include "engine/train_laying.h"
#include "engine/train_sprites.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/sections.h"
#include "model/topology.h"
#include "test/test_input.h"
#include "ui/commands.h"

namespace {

namespace pt = plat::test;

// What the drag looked like while it ran, seen from each redraw of the trains.
struct DragState {
  bool captured, hidden, clipped;
};
std::vector<DragState> Seen;
HWND Window = nullptr;
std::vector<std::string> Calls;
int ShownSlot = -1;
// Run from the redraws inside the drag: the mouse taken away on the n-th one (0 never).
int TakeCaptureAt = 0;

int CursorCount() {
  const int count = ShowCursor(TRUE);
  ShowCursor(FALSE);
  return count - 1;
}

bool Clipped() {
  RECT clip, screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  GetClipCursor(&clip);
  return !EqualRect(&clip, &screen);
}

struct TrainCommands : EngineFixture {
  int cursorBefore = 0;
  void SetUp() override {
    EngineFixture::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TrainCommandsTest";
    RegisterClassA(&wc);
    Window = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 40, 30, 400, 200, nullptr, nullptr,
                             wc.hInstance, nullptr);
    ASSERT_TRUE(Window);
    pt::pump();
    Seen.clear();
    Calls.clear();
    ShownSlot = -1;
    TakeCaptureAt = 0;
    ManualMode = TRUE;
    AutoMode = FALSE;
    EngineHooks h = Hooks;
    h.ShowHint = [](UINT id) { Calls.push_back("hint " + std::to_string(id)); };
    h.CloseHints = [] { Calls.push_back("close hints"); };
    h.OpenThrottle = [](int t) { Calls.push_back("open " + std::to_string(t)); };
    h.CloseThrottle = [](int t, BOOL clear) { Calls.push_back("close " + std::to_string(t) + (clear ? " saved" : "")); };
    h.TrainSetup = [](HWND, int t) { Calls.push_back("setup " + std::to_string(t)); };
    h.ShownItinerary = [] { return ShownSlot; };
    h.TrainOnShownIti = [](int) { return 1; };
    h.FindStepBySection = [](int slot, int section) {
      for (int i = 0; ItineraryTable[slot] && i < ItineraryTable[slot]->stepCount; ++i)
        if (ItiSteps(ItineraryTable[slot])[i].sectionId == section) return i;
      return -1;
    };
    SetEngineHooks(h);
    SpriteHooks.trainsShown = []() -> BOOL {
      Seen.push_back({GetCapture() == Window, CursorCount() < 0, Clipped()});
      if (TakeCaptureAt && int(Seen.size()) == TakeCaptureAt) ReleaseCapture();
      return FALSE;
    };
    cursorBefore = CursorCount();
  }
  void TearDown() override {
    // Every way out puts the pointer back as it was.
    EXPECT_EQ(CursorCount(), cursorBefore) << "the cursor shown again";
    EXPECT_FALSE(Clipped()) << "the clip released";
    EXPECT_EQ(GetCapture(), nullptr) << "the capture released";
    SpriteHooks = TrainSpriteHooks{};
    DestroyWindow(Window);
    Window = nullptr;
    ManualMode = FALSE;
    EngineFixture::TearDown();
  }
  // Queues a drop at a point of the window's client area (layout pixels), the
  // right button pressed `turns` times before.
  static void Drop(int x, int y, int turns = 0) {
    const POINT p = pt::client_point(Window, x, y);
    pt::mouse_move(p.x, p.y);
    for (int i = 0; i < turns; ++i) {
      pt::mouse_down(pt::Mouse::Right);
      pt::mouse_up(pt::Mouse::Right);
    }
    pt::mouse_down(pt::Mouse::Left);
    pt::mouse_up(pt::Mouse::Left);
  }
  static int Count(const std::string& call) {
    int n = 0;
    for (const std::string& c : Calls) n += c == call;
    for (const std::string& c : Shown) n += c == call;
    return n;
  }
  // A train of two vehicles, defined and off the layout.
  static void OffLayoutTrain(int n) {
    LayTestTrain(n, 1, 0, 3, 2);
    ClearTrainOccupancy(n);
    ClearTrainSections(n);
    TrainTable[n].placed = 0;
  }
};

TEST_F(TrainCommands, ADragLaysTheTrainWhereTheLeftButtonIsReleasedTurnedByTheRightOne) {
  DrawLayout({"[ - - - - - - - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  OffLayoutTrain(1);
  // Two turns: direction 2, the train runs right from the drop at (5, 0).
  Drop(105, 10, 2);
  PlaceTrainByMouse(Window, 1);
  const TrainRecord& t = TrainTable[1];
  ASSERT_EQ(t.placed, 1);
  const CarRecord& head = CarList[t.headCar];
  EXPECT_EQ(head.x, 5);
  EXPECT_EQ(head.entrySide, 3) << "entered from the left: it runs right";
  EXPECT_EQ(CarList[head.next].x, 4);
  EXPECT_EQ(t.itinerary, -1);
  EXPECT_EQ(t.sectionId, GetCellSect(5, 0, 3));
  EXPECT_EQ(Count("hint 81"), 1);
  EXPECT_EQ(Count("close hints"), 1);
  EXPECT_EQ(Count("open 1"), 1) << "its throttle opened";
  // The trains are redrawn before the drag, at each mouse message of it (five
  // here: the move, two right clicks, the left click) and after it.
  ASSERT_EQ(Seen.size(), 9u);
  EXPECT_FALSE(Seen.front().captured || Seen.front().hidden || Seen.front().clipped);
  EXPECT_FALSE(Seen.back().captured || Seen.back().hidden || Seen.back().clipped);
  for (size_t i = 1; i + 1 < Seen.size(); ++i) {
    EXPECT_TRUE(Seen[i].captured) << i;
    EXPECT_TRUE(Seen[i].hidden) << i;
    EXPECT_TRUE(Seen[i].clipped) << i;
  }
  // The pointer is put back on the drop point.
  POINT p;
  GetCursorPos(&p);
  const POINT drop = pt::client_point(Window, 105, 10);
  EXPECT_EQ(p.x, drop.x);
  EXPECT_EQ(p.y, drop.y);
}

TEST_F(TrainCommands, AFailedDropShowsWhyAndTheDragStartsAgainAnEmptyCellCancels) {
  DrawLayout({". . . r - - ] ",
              "[ - - T0- - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  SetDevice(3, 1, 1, 5);
  GridCell(3, 1).state = 2;
  OffLayoutTrain(1);
  TrainTable[1].carsBehind = 2, TrainTable[1].lengthCells = 3;
  CarList[33].next = 34, CarList[34] = CarList[33], CarList[34].next = -1;
  // Heading left from (1, 1), its cars lie across the turnout set against them.
  Drop(25, 30);
  Drop(85, 30);  // then beyond the turnout: room enough up to the buffer stop
  PlaceTrainByMouse(Window, 1);
  EXPECT_EQ(Count("sorry Switch under the train not correctly positionned"), 1);
  EXPECT_EQ(GridCell(3, 1).state, 2) << "the turnout keeps its position";
  EXPECT_EQ(TrainTable[1].placed, 1);
  EXPECT_EQ(CarList[TrainTable[1].headCar].x, 4);
  // Dropped on an empty cell: taken off, no message.
  Shown.clear();
  Drop(25, 10);
  PlaceTrainByMouse(Window, 1);
  EXPECT_EQ(TrainTable[1].placed, 0);
  EXPECT_TRUE(Shown.empty() || Shown[0].rfind("sorry", 0) != 0);
  for (int x = 0; x < 7; ++x) EXPECT_EQ(GridCell(x, 1).trainA, 0) << x;
}

TEST_F(TrainCommands, ADragGivenUpWhenTheMouseIsTakenAwayPutsEverythingBack) {
  DrawLayout({"[ - - - - - - - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  OffLayoutTrain(1);
  const POINT p = pt::client_point(Window, 105, 10);
  pt::mouse_move(p.x, p.y);
  pt::mouse_move(p.x + 1, p.y);
  TakeCaptureAt = 2;  // another window takes the mouse during the drag
  const TrainDrop drop = DragTrainCursor(Window, 1);
  EXPECT_EQ(drop.x, -1);
  EXPECT_EQ(drop.y, -1);
  EXPECT_EQ(TrainTable[1].placed, 0);
  EXPECT_EQ(Count("close hints"), 1);
  pt::pump();
}

TEST_F(TrainCommands, PlacingOnTheShownItineraryNeedsItsRouteAndItsDirection) {
  DrawLayout({"[ - - - S0- - - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  ManualMode = FALSE;
  AutoMode = TRUE;
  OffLayoutTrain(1);
  ItineraryRecord* r = ItineraryAlong(0, 0, 0, 3, 2);  // left to right: (0..4) then (5..9)
  ASSERT_EQ(r->stepCount, 2);
  for (int x = 0; x < 10; ++x) GridCell(x, 0).routeMark = x < 9 ? 0 : 255;
  // Not shown: nothing. Shown but not valid: string 103.
  EXPECT_EQ(PlaceTrainOnItineraryByMouse(Window, 1), 0);
  ShownSlot = 0;
  r->valid = 0;
  EXPECT_EQ(PlaceTrainOnItineraryByMouse(Window, 1), 0);
  EXPECT_EQ(Count("sorry This Itinerary is not valid"), 1);
  r->valid = 1;
  Drop(190, 10, 2);  // off the route: string 169, drag again
  Drop(130, 10);     // on it, but heading left: string 170, drag again
  Drop(130, 10, 2);  // heading right
  ASSERT_EQ(PlaceTrainOnItineraryByMouse(Window, 1), 1);
  EXPECT_EQ(Count("sorry Set the Train on the Itinerary"), 1);
  EXPECT_EQ(Count("sorry Reverse the Train Orientation"), 1);
  EXPECT_EQ(TrainTable[1].itinerary, 0);
  EXPECT_EQ(TrainTable[1].itiStep, 1);
  EXPECT_EQ(TrainTable[1].sectionId, ItiSteps(r)[1].sectionId);
  // Dropped on an empty cell: taken off, its throttle closed for good.
  Calls.clear();
  Drop(100, 100);
  EXPECT_EQ(PlaceTrainOnItineraryByMouse(Window, 1), 0);
  EXPECT_EQ(TrainTable[1].placed, 0);
  EXPECT_EQ(Count("close 1 saved"), 1);
}

TEST_F(TrainCommands, SetOnAnItineraryTheTrainIsToldWithTheItinerarysNumberFromOne) {
  DrawLayout({"[ - - - S0- - - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  LayTestTrain(3, 6, 0, 3, 2);
  ItineraryRecord* r = ItineraryAlong(0, 0, 0, 3, 2);
  std::snprintf(r->name, sizeof r->name, "Ring");
  COLORREF colour = 0;
  static COLORREF* seen = &colour;
  EngineHooks h = Hooks;
  h.ShowPopMsg = [](const char* text, COLORREF c) {
    Shown.push_back(std::string("notice ") + text);
    *seen = c;
  };
  SetEngineHooks(h);
  ASSERT_EQ(SetTrainOnItinerary(3, 0, TRUE), 1);
  EXPECT_EQ(TrainTable[3].itinerary, 0);
  EXPECT_EQ(TrainTable[3].itiStep, 1);
  EXPECT_EQ(Count("notice Train 3 set on Itinerary 1: Ring"), 1);
  EXPECT_EQ(colour, COLORREF(0xA00D4E));
  EXPECT_EQ(SetTrainOnItinerary(3, 1, TRUE), 0) << "an empty slot";
  EXPECT_EQ(Count("sorry This Itinerary is not valid"), 1);
}

TEST_F(TrainCommands, TheTrainMenusCommandsReachTheirTrains) {
  DrawLayout({"[ - - - - - - - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  for (WORD id : {419, 501, 509, 590, 680, 699, 781}) EXPECT_FALSE(OnTrainCommand(Window, id)) << id;
  EXPECT_TRUE(Calls.empty());
  EXPECT_TRUE(OnTrainCommand(Window, 420));
  EXPECT_TRUE(OnTrainCommand(Window, 499));
  LayTestTrain(1, 3, 0, 3, 2);
  LayTestTrain(2, 7, 0, 3, 2);
  EXPECT_TRUE(OnTrainCommand(Window, 500));
  EXPECT_EQ(Calls, (std::vector<std::string>{"setup 1", "setup 80", "setup 3"})) << "new: the first free slot";
  Calls.clear();
  OnMainCommand(Window, WM_COMMAND, 701, 0);  // through the main window's dispatch
  EXPECT_EQ(TrainTable[2].placed, 0);
  EXPECT_EQ(TrainTable[1].placed, 1);
  EXPECT_TRUE(OnTrainCommand(Window, 780));
  EXPECT_EQ(TrainTable[1].placed, 0);
  EXPECT_EQ(Count("close 80 saved"), 1) << "every throttle closed";
  for (int x = 0; x < 10; ++x) EXPECT_EQ(GridCell(x, 0).trainA, 0) << x;
  // Every slot defined: no dialog for a new train.
  for (int n = 1; n <= MAX_TRAINS; ++n) TrainTable[n].locoAddress = BYTE(n);
  Calls.clear();
  EXPECT_TRUE(OnTrainCommand(Window, 500));
  EXPECT_EQ(Count("setup 81"), 0);
  EXPECT_TRUE(Calls.empty());
}

TEST_F(TrainCommands, PageUpAndDownStepTheSelectedTrainsSpeedsByATenthOfItsMaximum) {
  DrawLayout({"[ - - - - - - - - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  LayTestTrain(1, 3, 0, 3, 2);
  static bool open = true;
  TrainCommandHooks.throttleOpen = [](int) -> BOOL { return open; };
  Parameters.SpSmooth = 5;
  struct Case {
    int maxSpeed, target, up, down;
  } cases[] = {{320, 100, 132, 68}, {40, 20, 25, 15}, {320, 300, 320, 268}, {40, 3, 8, 0}};
  SelectedTrain = 1;
  for (const Case& c : cases) {
    TrainRecord& t = TrainTable[1];
    t.maxSpeed = SHORT(c.maxSpeed);
    t.targetSpeed = t.speed = t.entrySpeed = SHORT(c.target);
    EXPECT_EQ(SelectedTrainFaster(), 1);
    EXPECT_EQ(t.targetSpeed, c.up) << c.maxSpeed << " " << c.target;
    EXPECT_EQ(t.speed, c.up);
    t.targetSpeed = t.speed = t.entrySpeed = SHORT(c.target);
    EXPECT_EQ(SelectedTrainSlower(), 1);
    EXPECT_EQ(t.targetSpeed, c.down) << c.maxSpeed << " " << c.target;
  }
  open = false;
  EXPECT_EQ(SelectedTrainFaster(), 0) << "no open throttle";
  TrainCommandHooks = TrainCommandCalls{};
  SelectedTrain = 0;
}

TEST_F(TrainCommands, TheKeysFlipTheNextSignalOrTurnoutAheadForGoodAndSelectTheNthTrain) {
  DrawLayout({"[ - - - S2- - T2- - ] "});
  ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
  SetDevice(4, 0, 1, 11);
  SetDevice(7, 0, 2, 12);
  LayTestTrain(1, 2, 0, 3, 1);  // heading right
  LayTestTrain(2, 9, 0, 1, 1);
  SelectedTrain = 0;
  EXPECT_EQ(ToggleSignalAhead(), 0) << "no train selected";
  SelectedTrain = 1;
  ASSERT_EQ(ToggleSignalAhead(), 1);
  EXPECT_EQ(GridCell(4, 0).state, 2) << "green turns red";
  EXPECT_TRUE(GridCell(4, 0).controlFlags & 0x04) << "held by hand";
  ASSERT_EQ(ToggleSignalAhead(), 1);
  EXPECT_EQ(GridCell(4, 0).state, 1);
  ASSERT_EQ(ThrowSwitchAhead(), 1);
  EXPECT_EQ(GridCell(7, 0).state, 2);
  EXPECT_TRUE(GridCell(7, 0).controlFlags & 0x04);
  // The trains with an open throttle counted in train order: the second is train 2.
  static std::vector<int> changed;
  changed.clear();
  TrainCommandHooks.throttleOpen = [](int) -> BOOL { return TRUE; };
  TrainCommandHooks.selectionChanged = [](int previous, int selected) { changed = {previous, selected}; };
  EXPECT_EQ(SelectNthTrain(2), 1);
  EXPECT_EQ(SelectedTrain, 2);
  EXPECT_EQ(changed, (std::vector<int>{1, 2}));
  changed.clear();
  EXPECT_EQ(SelectNthTrain(2), 1);
  EXPECT_TRUE(changed.empty()) << "already selected";
  EXPECT_EQ(SelectNthTrain(3), 0);
  TrainCommandHooks = TrainCommandCalls{};
  SelectedTrain = PreviousSelectedTrain = 0;
}

}  // namespace
