// A small layout with its sections, for the itinerary tests, and records built on it.
#pragma once
#include <cstring>

#include "display/itineraries.h"
#include "display/itinerary_view.h"
#include "display/view_fixture.h"
#include "model/config.h"
#include "model/sections.h"
#include "display/cell_draw.h"
#include "display/layers.h"
#include "model/layout_file.h"
#include "model/running_state.h"
#include "test/testapi.h"

// The calls ConnectItineraryView fills, emptied again for the tests that follow.
inline void DisconnectItineraryView() {
  CellHooks.drawPathMark = nullptr;
  CellHooks.pathColour = nullptr;
  ViewHooks.showItinerary = nullptr;
  ViewHooks.itiRecordWaiting = nullptr;
  ViewHooks.itiRecordClick = nullptr;
  LayoutFileHooks.CheckAllItineraries = nullptr;
  RunningStateHooks.ShowItinerary = nullptr;
}

// An outer ring (section 1) with a lower straight (4) and an upper siding (2)
// between a mirrored turnout (3, at (2, 2)) and a turnout (5, at (5, 2)), both
// with their points facing out.
struct ItineraryFixture : ViewFixture {
  void SetUp() override {
    ViewFixture::SetUp();
    DrawLayout({"r - - - - - - 7 ",
                "|   r - - 7   | ",
                "L - M2- - T0- J "});
    ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
    ASSERT_EQ(SectionCount, 5);
    Parameters.MiniRevWait = 300;
    ConnectItineraryView();
    plat::test::set_message_box_script([](const plat::test::MessageBoxShown&) { return IDOK; });
  }
  void TearDown() override {
    plat::test::set_message_box_script(nullptr);
    plat::test::clear_message_boxes();
    ReleaseAllItineraries();
    DisconnectItineraryView();
    ViewFixture::TearDown();
  }
  ItineraryRecord* record = nullptr;
  ItineraryRecord* Make(int slot, const char* name) {
    record = AllocItiRecord(ITI_STEPS);
    std::strncpy(record->name, name, ITI_NAME_SIZE - 1);
    record->slot = static_cast<signed char>(slot);
    ItineraryTable[slot] = record;
    return record;
  }
  ItineraryStep& Add() {
    ItineraryStep& s = ItiSteps(record)[record->stepCount++];
    s.nextStep = ITI_NO_LINK;
    s.switchState = ITI_NO_SWITCH;
    return s;
  }
  // A step over a section, from end A to end B or the other way.
  ItineraryStep& Section(int n, bool fromA) {
    const SectionRecord& r = SectionTable[n - 1];
    ItineraryStep& s = Add();
    s.entryX = fromA ? r.endAX : r.endBX, s.entryY = fromA ? r.endAY : r.endBY;
    s.exitX = fromA ? r.endBX : r.endAX, s.exitY = fromA ? r.endBY : r.endAY;
    s.entrySide = fromA ? r.endASide : r.endBSide, s.exitSide = fromA ? r.endBSide : r.endASide;
    return s;
  }
  ItineraryStep& Turnout(int x, int y, BYTE position) {
    ItineraryStep& s = Add();
    s.entryX = s.exitX = BYTE(x), s.entryY = s.exitY = BYTE(y);
    s.switchState = position;
    return s;
  }
  ItineraryStep& LoopTo(int target) {
    ItineraryStep& s = Add();
    s = ItiSteps(record)[target];
    s.nextStep = WORD(target);
    return s;
  }
  // Round the ring: 1 from B, the turnout (5, 2), 4 from A, the turnout (2, 2), loop.
  void MainLoop(int slot = 0) {
    Make(slot, "Main");
    Section(1, false);
    Turnout(5, 2, 1);
    Section(4, true);
    Turnout(2, 2, 1);
    LoopTo(0);
  }
  const ItineraryStep& S(int i) const { return ItiSteps(record)[i]; }
  int Marked() const {
    int n = 0;
    for (int x = 0; x < GridWidth; ++x)
      for (int y = 0; y < GridHeight; ++y) n += GridCell(x, y).routeMark != 255;
    return n;
  }
};

