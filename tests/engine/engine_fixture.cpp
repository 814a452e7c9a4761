/*
 * Lets tests read back as text what the engine does: driver calls become lines in DriverOrders,
 * while notices, boxes, bells and longer waits go to Shown. SetUp installs the recording driver
 * and hooks on top of the layout base, and TearDown takes them out before the base goes. On a
 * drawn layout, SetDevice, LayTestTrain and ItineraryAlong then fill in devices, trains and
 * routes. StartEngineOnTheBus and StopEngineOnTheBus work without the fixture: they allocate and
 * free the tables themselves and leave hooks and entry points empty.
 */
#include "engine/engine_fixture.h"

#include <cstdio>
#include <initializer_list>

#include "display/itineraries.h"
#include "engine/crossings.h"
#include "engine/devices.h"
#include "engine/driver_binding.h"
#include "engine/reservation.h"
#include "engine/trains.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/sections.h"
#include "model/topology.h"
#include "ui/commands.h"

// Sequence holds within DriverOrders and within Shown, but not between them: the lists cannot tell
// whether an order went out before or after a notice.
std::vector<std::string> DriverOrders;
std::vector<std::string> Shown;
int YesNoAnswer = IDYES;
LONG KeptSpeed[TRAIN_TABLE_SIZE];

namespace {

// An entry packs two numbers, the low byte first: 0x0305 becomes " 5/3". A null list gives an
// empty string whatever the count.
std::string Blocks(int32_t count, const BlockListEntry* blocks) {
  std::string s;
  for (int i = 0; i < count && blocks; ++i) {
    char b[24];
    std::snprintf(b, sizeof b, " %u/%u", blocks[i] & 0xFF, (blocks[i] >> 8) & 0xFF);
    s += b;
  }
  return s;
}

void Record(const char* what, std::initializer_list<int> values, const std::string& tail = "") {
  std::string line = what;
  for (int v : values) line += " " + std::to_string(v);
  DriverOrders.push_back(line + tail);
}

// Entry points not filled in here stay null. GoStop returns 1, which the engine takes as a
// successful start, and its third argument is not recorded.
DriverEntryPointTable RecordingDriver() {
  DriverEntryPointTable t{};
  t.WriteCtrlDev = [](int32_t d, int32_t s, int32_t k, int32_t m) { Record("dev", {d, s, k, m}); };
  t.WriteLocoSpeed = [](int32_t l, int32_t s, int32_t m, int32_t n, const BlockListEntry* b) {
    Record("speed", {l, s, m}, Blocks(n, b));
  };
  t.WriteLocoStop = [](int32_t l, int32_t m, int32_t n, const BlockListEntry* b) {
    Record("stop", {l, m}, Blocks(n, b));
  };
  t.WriteLocoRear = [](int32_t l, int32_t m, int32_t n, const BlockListEntry* b) {
    Record("rear", {l, m}, Blocks(n, b));
  };
  t.GoStop = [](int32_t on, int32_t check, int32_t) -> DWORD {
    Record("gostop", {on, check});
    return 1;
  };
  return t;
}

void Show(const char* what, const char* text) { Shown.push_back(std::string(what) + " " + text); }

}  // namespace

void EngineFixture::SetUp() {
  LayoutFixture::SetUp();
  DriverOrders.clear();
  Shown.clear();
  YesNoAnswer = IDYES;
  EngineHooks h{};
  h.SetCrossingBell = [](int n, int on) {
    Shown.push_back("bell " + std::to_string(n) + " " + std::to_string(on));
    return 1;
  };
  h.ShowPopMsg = [](const char* t, COLORREF) { Show("notice", t); };
  h.ShowPopMsgLong = [](const char* t) { Show("notice", t); };
  h.ShowPopHint = [](const char* t) { Show("hint", t); };
  h.ShowPopAtCursor = [](const char* t, COLORREF) { Show("cursor", t); };
  h.HidePopMsg = [] { Shown.push_back("hide"); };
  h.MsgBoxYesNo = [](UINT id) {
    Shown.push_back("box " + std::to_string(id));
    return YesNoAnswer;
  };
  h.MsgBoxResource = [](UINT id) { Shown.push_back("box " + std::to_string(id)); };
  h.WaitPumping = [](DWORD ms) {
    if (ms != 10) Shown.push_back("wait " + std::to_string(ms));
  };
  h.PowerOff = [] { Shown.push_back("poweroff"); };
  for (LONG& v : KeptSpeed) v = -1;
  h.KeepThrottleSpeed = [](int train, LONG speed) { KeptSpeed[train] = speed; };
  h.TakeThrottleSpeed = [](int train) { return KeptSpeed[train]; };
  h.MsgBoxText = [](const char* text, BOOL sorry) { Show(sorry ? "sorry" : "box", text); };
  SetEngineHooks(h);
  DriverEntryPoints = RecordingDriver();
  DriverKind = 1;
  Run(true, true);
  AutoMode = TRUE;
  Parameters = ParameterSet{};
  Parameters.ForseenDist = 24;
  Parameters.ActionDist = 8;
  Parameters.LCrossDetect = 4;
  Parameters.LCrossLeave = 1;
  Parameters.SectFreeDist = 1;
  Parameters.SwitchSetDist = 64;
  Parameters.ElecBlockDist = 12;
  Parameters.CtrlPeriod = 100;
  Parameters.SetOpSigGreen = 1;
}

// The redraw timer is killed and the hooks are emptied while the layout still exists; a repeat
// left running could otherwise reach for it after LayoutFixture has taken it down.
void EngineFixture::TearDown() {
  ReleaseAllItineraries();
  KillDeviceRedrawTimer();
  Run(false, false);
  AutoMode = FALSE;
  DriverEntryPoints = {};
  DriverKind = 1;
  SetEngineHooks(EngineHooks{});
  LayoutFixture::TearDown();
}

void EngineFixture::Run(bool running, bool connected) {
  TrainsRunning = running;
  ConnectionActive = connected;
}

void EngineFixture::NewLayout() {
  ResetLayoutTables();
  Run(true, true);
  AutoMode = TRUE;
}

void EngineFixture::UseBlockDriver(bool block) { DriverKind = block ? 0 : 1; }

bool StartEngineOnTheBus() {
  if (!AllocGlobalTables()) return false;
  LoadTrackConnections();
  ResetLayoutTables();
  SetEngineHooks(EngineHooks{});
  Parameters = ParameterSet{};
  DriverEntryPoints = {};
  DriverKind = 0;
  TrainsRunning = TRUE;
  ConnectionActive = TRUE;
  return true;
}

void StopEngineOnTheBus() {
  KillDeviceRedrawTimer();
  TrainsRunning = ConnectionActive = FALSE;
  AutoMode = ManualMode = FALSE;
  DriverEntryPoints = {};
  DriverKind = 1;
  ReleaseAllItineraries();
  FreeGlobalTables();
}

void SetDevice(int x, int y, int label, int address, int mode, char letter) {
  LayoutCell& c = GridCell(x, y);
  c.label = BYTE(label);
  c.address = WORD(address);
  c.controlFlags = BYTE(mode);
  c.commandLetter = BYTE(letter);
  // SetDevState refuses 0 as a state, so a fresh device starts at 1. A state already set is kept.
  if (c.state == 0 && (c.elementKind == EK_SIGNAL || c.elementKind == EK_TURNOUT || c.elementType == ET_INDEP_DEVICE))
    c.state = 1;
}

// Lays the head car on (x, y) with side as its rear, and the others behind it. A train owns 32 car
// slots from train * 32, so train 2 starts at 64, and cars must not exceed 32. The track behind
// the head has to be long enough for the whole train.
void LayTestTrain(int train, int x, int y, int side, int cars) {
  TrainRecord& t = TrainTable[train];
  t = TrainRecord{};
  t.locoAddress = BYTE(train);
  t.placed = 1;
  t.maxSpeed = 200;
  t.lengthCells = BYTE(cars);
  t.carsBehind = BYTE(cars - 1);
  t.itinerary = -1;
  t.expectedBlock = -1;
  t.blockAhead = -1;
  t.headCar = SHORT(train * 32);
  int cx = x, cy = y, entry = side;
  for (int i = 0; i < cars; ++i) {
    CarRecord& car = CarList[train * 32 + i];
    car = CarRecord{};
    car.x = (signed char)(cx), car.y = (signed char)(cy);
    car.entrySide = (signed char)(entry);
    car.exitSide = (signed char)(LookupExit(cx, cy, entry));
    car.sectionId = SHORT(GetCellSect(cx, cy, entry));
    car.next = i + 1 < cars ? SHORT(train * 32 + i + 1) : SHORT(-1);
    SetCellDirByte(cx, cy, entry, BYTE(train));
    if (SectionRecord* s = GetSectRec(car.sectionId)) s->occupiedBy = s->reservedBy = BYTE(train);
    if (i + 1 < cars) {
      WalkRecord back;
      // Passing exitSide as the side of entry turns the walk round, so it leaves the cell by the
      // car's rear. back.side is then the front of the next cell, and LookupExit gives its rear,
      // which becomes that car's entrySide.
      if (!FollowRail(WalkRecord{cx, cy, car.exitSide}, back)) break;
      cx = back.x, cy = back.y;
      entry = LookupExit(back.x, back.y, back.side);
    }
  }
  t.sectionId = WORD(GetTrainSect(train));
}

std::string Orders() {
  std::string s;
  for (const std::string& o : DriverOrders) s += o + "\n";
  return s;
}

// Walks from (x, y) and opens a step whenever the section number changes, until count sections are
// recorded, the track ends or WALK_LIMIT cells are passed. The start must lie in a section, and
// count must not exceed ITI_STEPS.
ItineraryRecord* ItineraryAlong(int slot, int x, int y, int side, int count) {
  ReleaseItinerary(slot);
  ItineraryRecord* r = AllocItiRecord(ITI_STEPS);
  ItineraryTable[slot] = r;
  r->valid = 1;
  r->slot = (signed char)(slot);
  std::snprintf(r->name, sizeof r->name, "Route %d", slot + 1);
  WalkRecord at{x, y, side};
  int current = -1, steps = 0;
  ItineraryStep* step = nullptr;
  for (int i = 0; i < WALK_LIMIT; ++i) {
    int n = GetCellSect(at.x, at.y, at.side);
    if (n != current) {
      if (steps == count) break;
      current = n;
      step = &ItiSteps(r)[steps++];
      *step = ItineraryStep{};
      step->nextStep = ITI_NO_LINK;
      step->switchState = ITI_NO_SWITCH;
      step->sectionId = SHORT(n);
      step->entryX = BYTE(at.x), step->entryY = BYTE(at.y), step->entrySide = BYTE(at.side);
    }
    int exit = LookupExit(at.x, at.y, at.side);
    // Overwritten cell by cell, so the step ends up with the last cell walked in its section.
    step->exitX = BYTE(at.x), step->exitY = BYTE(at.y), step->exitSide = BYTE(exit);
    step->stopX = BYTE(at.x), step->stopY = BYTE(at.y);
    WalkRecord next;
    if (!FollowRail(at, next)) break;
    at = next;
  }
  r->stepCount = WORD(steps);
  // The first step is entered where its section begins, as a recorded one is.
  if (SectionRecord* first = GetSectRec(ItiSteps(r)[0].sectionId)) {
    // If the walk begins in mid-section, the first entry is moved back from (x, y) to end A, the
    // end behind it once the section is oriented.
    OrientSectionFrom(*first, x, y, side);
    ItineraryStep& s0 = ItiSteps(r)[0];
    s0.entryX = first->endAX, s0.entryY = first->endAY, s0.entrySide = first->endASide;
  }
  return r;
}

// Gives reservedBy, reservedBy2 and occupiedBy in that order: a section on which LayTestTrain has
// put train 1 begins with "1/" and ends with "/1". A cell without a section gives "none".
std::string Holders(int x, int y) {
  const SectionRecord* s = GetSectRec(GetCellSect(x, y, GetEntrySide(x, y)));
  if (!s) return "none";
  return std::to_string(s->reservedBy) + "/" + std::to_string(s->reservedBy2) + "/" + std::to_string(s->occupiedBy);
}
