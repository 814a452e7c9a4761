// Writes the sample layouts: the layouts are drawn in the tests' text
// notation and saved by the program's own layout file writer.
//   make_examples <folder>   writes <folder>/demo.dav and <folder>/largest.dav
#include "display/itineraries.h"
#include "engine/feedback.h"  // MAX_DETECTORS
#include "engine/polarity.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "model/layout_fixture.h"
#include "model/roster.h"
#include "model/sections.h"
#include "model/tables.h"
#include "model/trains.h"
#include "ui/layout_file_calls.h"
#include "ui/power_switch.h"
#include "ui/table_owners.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string Scratch;

void Fail(const char* what) {
  fprintf(stderr, "make_examples: %s\n", what);
  exit(1);
}

void Store(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write the configuration");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// A fresh layout whose roster is `trains` (sections [TRAINn]). The working
// file begins with [PARAMETERS], as it does once a layout was opened, so that
// the text saved is the text an opened layout saves again.
void NewLayout(const std::string& trains) {
  ResetLayoutTables();
  Store(MainIniPath, "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n[PARAMETERS]\r\nSPEEDSCALEFACTOR=100\r\n");
  Store(WorkIniPath, "[PARAMETERS]\r\nSPEEDSCALEFACTOR=100\r\n" + trains + "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n");
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, MainIniPath);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
  ReloadAllTrains();
}

// Train n with its locomotive at (x, y) and its vehicles behind it to the
// left, heading right along a straight track.
void Place(int n, int x, int y) {
  TrainRecord& t = TrainTable[n];
  t.placed = 1;
  t.itinerary = -1;
  t.expectedBlock = -1;
  t.speedLimit = 320;
  t.lastSection = -1;
  t.sectionId = WORD(GridCell(x, y).sectionId);
  int car = t.headCar;
  for (int k = 0; k <= t.carsBehind && car >= 0; k++, car = CarList[car].next) {
    CarRecord& c = CarList[car];
    c.x = (signed char)(x - k);
    c.y = (signed char)y;
    c.entrySide = 3;
    c.exitSide = 1;
    c.subStep = 10;
    c.spriteX = c.spriteY = SPRITE_NONE;
    c.sectionId = GridCell(c.x, y).sectionId;
  }
}

ItineraryStep& Step(ItineraryRecord* r, int i) { return r->steps[i]; }

ItineraryRecord* NewItinerary(int slot, const char* name) {
  ItineraryRecord* r = AllocItiRecord(ITI_STEPS);
  if (!r) Fail("no memory for an itinerary");
  snprintf(r->name, ITI_NAME_SIZE, "%s", name);
  r->slot = (signed char)slot;
  ItineraryTable[slot] = r;
  return r;
}

// A step through a turnout cell, left to right, in the given position.
void TurnoutStep(ItineraryRecord* r, int i, int x, int y, int state, DWORD pause) {
  ItineraryStep& s = Step(r, i);
  s.pauseMs = pause;
  s.nextStep = WORD(i + 1);
  s.entryX = s.exitX = BYTE(x);
  s.entryY = s.exitY = BYTE(y);
  s.entrySide = 3;
  s.exitSide = 1;
  s.switchState = BYTE(state);
  s.sectionId = GridCell(x, y).sectionId;
  r->stepCount = WORD(i + 1);
}

// The sections and device lists as an opened layout has them: built, then
// rebuilt; the detector table filled from the labelled detectors.
void BuildSections() {
  if (BuildSectList(FALSE) != BUILD_OK || BuildSectList(FALSE) != BUILD_OK) Fail("the sections cannot be built");
  if (LayoutFileHooks.BuildDevLists) LayoutFileHooks.BuildDevLists();
}

void Save(const std::string& path) {
  if (!WriteLayoutFileAt(path.c_str(), nullptr)) Fail(("cannot save " + path).c_str());
}

// A loop with a passing siding whose two tracks are the station's platforms,
// signals at both ends of the station, a level crossing on the far side,
// three trains and two itineraries.
void Demo(const std::string& folder) {
  // The trains' sounds and the layout's bell and horns come from the "Audio"
  // folder beside the program's tree.
  NewLayout("[TRAIN1]\r\nTYPE=STEAM\r\nID=3\r\nNAME=Express\r\nWAG1=CAR\r\nWAG2=CAR\r\n"
            "TR_IDLE_CLIP=SteamIdleDefault.wav\r\nTR_IDLE_CLIP_VOL=20\r\n"
            "TR_RUN_CLIP=SteamRunDefault.wav\r\nTR_RUN_CLIP_VOL=140\r\n"
            "TR_BRAKE_CLIP=SteamBrakeDefault.mp3\r\nTR_BRAKE_CLIP_VOL=100\r\n"
            "TR_HORN_CLIP=WhistleDefault.mp3\r\nTR_HORN_CLIP_VOL=240\r\n"
            "TR_TRACK_CLIP=TrackDefault.wav\r\nTR_TRACK_CLIP_VOL=40\r\nTR_RUN_MODUL=30\r\nTR_AUDIO_EFFECT=0\r\n"
            "[TRAIN2]\r\nTYPE=DIESEL\r\nID=4\r\nNAME=Goods\r\nWAG1=TRUCK\r\nWAG2=TANK\r\n"
            "TR_IDLE_CLIP=DieselDefault.wav\r\nTR_IDLE_CLIP_VOL=50\r\n"
            "TR_RUN_CLIP=DieselDefault.wav\r\nTR_RUN_CLIP_VOL=100\r\n"
            "TR_BRAKE_CLIP=BrakeLongDefault.mp3\r\nTR_BRAKE_CLIP_VOL=48\r\n"
            "TR_HORN_CLIP=HonkLongDefault.mp3\r\nTR_HORN_CLIP_VOL=200\r\n"
            "TR_TRACK_CLIP=TrackDefault.wav\r\nTR_TRACK_CLIP_VOL=40\r\nTR_RUN_MODUL=50\r\nTR_AUDIO_EFFECT=0\r\n"
            "[TRAIN3]\r\nTYPE=RAILCAR\r\nID=5\r\nNAME=Local\r\n"
            "[AUDIO]\r\nLC1CLIP=Bell.wav\r\nLC1CLIP_VOL=160\r\nHORN1CLIP=Chime.mp3\r\n"
            "HORN2CLIP=GuardWhistle.wav\r\nHORN_EXT1CLIP=GuardWhistle.wav\r\n");
  DrawLayout({"r - - - - - - - - - - - C - - - - - - - - - - - - - - - 7 ",
              "|                                                       | ",
              "|                                                       | ",
              "|                                                       | ",
              "|                                                       | ",
              "|                                                       | ",
              "|                                                       | ",
              "|                                                       | ",
              "L - - - T2- - S - - - K - - - - - - S - - - - M0- - - - J ",
              "        L - - S - - - K - - - - - - S - - - - J           "},
             32, 16);
  // Signals and detectors carry labels, the level crossing its crossing number.
  int label = 1;
  for (int x = 0; x < 32; x++)
    for (int y = 0; y < 16; y++) {
      LayoutCell& c = GridCell(x, y);
      if (c.elementKind == EK_SIGNAL || c.elementKind == EK_DETECTOR || c.elementKind == EK_TURNOUT) {
        c.label = BYTE(label++);
        c.address = WORD(10 + c.label);
      }
      if (c.elementKind == EK_TURNOUT) c.state = 1;
      if (c.elementKind == EK_LEVEL_CROSSING) c.secondAddress = 1;
    }
  BuildSections();
  Place(1, 6, 0);
  Place(2, 17, 8);
  Place(3, 12, 9);
  for (int n = 1; n <= 3; n++) TrainTable[n].cmdFlags |= CMD_SOUNDS_ON;
  ItineraryRecord* main = NewItinerary(0, "Through the station");
  TurnoutStep(main, 0, 4, 8, 1, 0);
  TurnoutStep(main, 1, 23, 8, 1, 5000);
  Step(main, 1).nextStep = ITI_NO_LINK;
  ItineraryRecord* siding = NewItinerary(1, "Into the siding");
  TurnoutStep(siding, 0, 4, 8, 2, 0);
  TurnoutStep(siding, 1, 23, 8, 2, 8000);
  Step(siding, 1).stopX = 14;
  Step(siding, 1).stopY = 9;
  Step(siding, 1).nextStep = ITI_NO_LINK;
  PowerSwitchX = 540;
  PowerSwitchY = 10;
  Save(folder + "/demo.dav");
}

// The full grid wound with track, split into many sections by separators,
// 80 trains, 240 labelled detectors and 80 itineraries, each of as many
// steps as still let the layout pack under the format's limit.
bool Largest(const std::string& path, int steps) {
  std::string roster;
  for (int n = 1; n <= MAX_TRAINS; n++)
    roster += "[TRAIN" + std::to_string(n) + "]\r\nTYPE=" + (n % 2 ? "STEAM" : "DIESEL") + "\r\nID=" +
              std::to_string(n + 2) + "\r\nNAME=Train " + std::to_string(n) + "\r\nWAG1=CAR\r\n" +
              (n % 3 ? "WAG2=TANK\r\n" : "");
  NewLayout(roster);
  DrawSerpentine(GRID_ROWS, true);
  int detector = 0;
  for (int y = 0; y < GRID_ROWS; y++)
    for (int x = 8; x < GRID_COLUMNS - 2; x += 6) {
      bool sensed = detector < MAX_DETECTORS && x % 12 == 2;
      PutCell(x, y, sensed ? ET_DETECTOR : ET_SEPARATOR, 0);
      if (sensed) GridCell(x, y).label = BYTE(++detector);
    }
  BuildSections();
  for (int n = 1; n <= MAX_TRAINS; n++) Place(n, 5 + 36 * ((n - 1) / GRID_ROWS), (n - 1) % GRID_ROWS);
  for (int slot = 0; slot < MAX_ITINERARIES; slot++) {
    char name[32];
    snprintf(name, sizeof name, "Round %d", slot + 1);
    ItineraryRecord* r = NewItinerary(slot, name);
    for (int i = 0; i < steps; i++) {
      int cell = (slot * 97 + i * 13) % (GRID_ROWS * 12);
      int y = cell / 12, x = 4 + 6 * (cell % 12);
      TurnoutStep(r, i, x, y, i % 3 ? 1 : 2, DWORD((i % 7) * 1000));
      Step(r, i).waitTrain = BYTE(i % 5 == 0 ? 1 + (slot + i) % MAX_TRAINS : 0);
      Step(r, i).waitSectionLabel = SHORT(i % 11 == 0 ? 1 + i % 200 : 0);
    }
    Step(r, steps - 1).nextStep = ITI_NO_LINK;
  }
  PowerSwitchX = 1500;
  PowerSwitchY = 1000;
  return WriteLayoutFileAt(path.c_str(), nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) Fail("usage: make_examples <folder>");
  std::string folder = argv[1];
  setenv("KOLV_PRESENTER", "headless", 1);
  char scratch[] = "/tmp/make_examples_XXXXXX";
  if (!mkdtemp(scratch)) Fail("no scratch folder");
  Scratch = scratch;
  snprintf(MainIniPath, PathSize, "%s/kolvane.ini", scratch);
  snprintf(WorkIniPath, PathSize, "%s/kolvaloc.ini", scratch);
  snprintf(LayoutDir, PathSize, "%s", scratch);
  snprintf(CtrlDllName, PathSize, "kblk_32n.dll");
  RegisterTableOwners();
  if (!AllocGlobalTables()) Fail("no memory for the tables");
  LoadTrackConnections();
  InstallLayoutFileCalls();
  InstallPolarityHook();
  Demo(folder);
  // The most steps per itinerary that still pack: the format's limit decides.
  int low = 1, high = ITI_STEPS;
  std::string path = folder + "/largest.dav";
  while (low < high) {
    int mid = (low + high + 1) / 2;
    if (Largest(path, mid))
      low = mid;
    else
      high = mid - 1;
  }
  if (!Largest(path, low)) Fail("the largest layout does not pack");
  printf("demo.dav, largest.dav (80 itineraries of %d steps)\n", low);
  FreeGlobalTables();
  std::filesystem::remove_all(Scratch);
  return 0;
}
