// Layouts written, read back and written again; which chunks a layout needs;
// the save command's paths and the steps before a file command.
#include "model/layout_file.h"

#include "display/itineraries.h"
#include "engine/feedback.h"
#include "engine/train_commands.h"
#include "engine/trains.h"
#include "model/layout_file_fixture.h"
#include "model/layout_reader.h"
#include "model/roster.h"
#include "model/sections.h"
#include "ui/commands.h"
#include "ui/panels.h"
#include "ui/power_switch.h"
#include "ui/throttles.h"

#include "platform/test/test_shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Every test starts from a built layout with two trains in the roster and neither of them placed.
// The order matters: the roster comes before the drawing, the extent before the section build, and
// PlaceTrain1 later needs the section numbers that the build leaves in the grid.
struct LayoutFileRoundTrip : LayoutFileTest {
  void SetUp() override {
    LayoutFileTest::SetUp();
    Roster("[TRAIN1]\r\nTYPE=STEAM\r\nID=3\r\nNAME=Red\r\nWAG1=CAR\r\nWAG2=TANK\r\n[TRAIN2]\r\nTYPE=DIESEL\r\nID=4\r\n");
    // A loop with a passing siding, wider than the smallest view so that its extent stays.
    DrawLayout({"r - - - - - - - - - - - - - - - - - - 7 ",
                "|                                     | ",
                "| r - - - T2- - - - - - M2- - - 7     | ",
                "| |                             |     | ",
                "L T - - J                       L - - J ",
                "|                                       ",
                "L - - - - - - - - - - - - - - - - - - J "});
    GridWidth = 20;
    GridHeight = 16;
    // Built twice, as after opening: a turnout's first section differs from its rebuilt one.
    ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
    ASSERT_EQ(BuildSectList(FALSE), BUILD_OK);
    PowerSwitchY = 1;  // a power switch is never at y 0
  }

  // Makes a chain in which step i leads to step i + 1 and the last one has ITI_NO_LINK. With two
  // steps, step 0 leads to 1 and step 1 ends the chain. ItineraryCount is not touched here, so the
  // count of 2 expected after reading comes from the reader.
  void AddItinerary(int slot, const char* name, int steps) {
    ItineraryRecord* r = AllocItiRecord(ITI_STEPS);
    ASSERT_NE(r, nullptr);
    snprintf(r->name, ITI_NAME_SIZE, "%s", name);
    r->slot = (signed char)slot;
    r->stepCount = WORD(steps);
    for (int i = 0; i < steps; i++) {
      ItineraryStep& s = r->steps[i];
      s.pauseMs = DWORD(1000 * i);
      s.nextStep = WORD(i + 1 < steps ? i + 1 : ITI_NO_LINK);
      // The remainder keeps the columns inside the 20-column grid however many steps are asked
      // for.
      s.entryX = BYTE(i % 20);
      s.exitX = BYTE((i + 1) % 20);
      s.entrySide = 2;
      s.switchState = i % 2 ? 1 : ITI_NO_SWITCH;
      // Filled so that a reader or writer that skipped this field would show up in the comparison
      // of the steps.
      s.spare08 = DWORD(0x1000 + i);
    }
    ItineraryTable[slot] = r;
  }

  // Train 1 standing on the top track, its locomotive at (4, 0) heading right.
  void PlaceTrain1() {
    TrainRecord& t = TrainTable[1];
    t.placed = 1;
    t.speed = 30;
    t.itinerary = -1;
    t.sectionId = WORD(GridCell(4, 0).sectionId);
    int car = t.headCar;
    // The bound is inclusive because carsBehind leaves out the locomotive. Train 1 has two wagons,
    // so k runs from 0 to 2 and the vehicles stand on columns 4, 3 and 2.
    for (int k = 0; k <= t.carsBehind; k++, car = CarList[car].next) {
      CarRecord& c = CarList[car];
      c.x = (signed char)(4 - k);
      c.y = 0;
      c.entrySide = 2;
      c.exitSide = 0;
      c.subStep = 3;
      // The number is taken from the grid because reading checks the head's section against it; a
      // train whose head disagrees is taken off.
      c.sectionId = GridCell(c.x, 0).sectionId;
    }
  }

  void FillEverything() {
    AddItinerary(0, "Round", 4);
    // Slots 0 and 79 leave a wide gap between them, so the test fails if itineraries are read back
    // into consecutive slots instead of their own.
    AddItinerary(79, "Siding", 2);
    // Windows inside the layout's extent, which reading would grow to hold them.
    PowerSwitchX = 200;
    PowerSwitchY = 30;
    // The initializer gives open, column and row in that order: this throttle is open at 120, 80.
    ThrottlePosTable[1] = WindowPosition{1, 120, 80};
    PanelPosTable[0] = WindowPosition{0, 60, 200};
    DesignMode = TRUE;
    GridShown = TRUE;
    ReservedFlagA = 3;
    BackgroundId = 845;
    SelectedTrain = 1;
    // The selected train and its marker share one byte of the file, the sign telling whether the
    // marker is shown. The hand-built file has the case with the marker off.
    TrainMarkerShown = TRUE;
    PlaceTrain1();
    DetectorTable[4] = DetectorEntry{};
    // The label must be the index plus one, as the records are stored in label order.
    DetectorTable[4].label = 5;
    DetectorTable[4].x = 10;
    DetectorTable[4].y = 2;
    DetectorTable[4].sectionId = 2;
    DetectorTable[4].eventTime = 77;
  }

  std::string Save(const char* name) {
    std::string path = Path(name);
    EXPECT_EQ(WriteLayoutFileAt(path.c_str(), nullptr), 1);
    return path;
  }
};

// Where two saved files first differ, by their unpacked bodies; empty when they are equal.
std::string Difference(const std::string& a, const std::string& b) {
  // The packed files are compared first, so a difference in the packing alone counts too. The
  // bodies are unpacked only to say where they part; if they turn out equal, the position reported
  // is their full length.
  if (ReadBytes(a) == ReadBytes(b)) return "";
  std::string x = UnpackedBody(ReadBytes(a)), y = UnpackedBody(ReadBytes(b));
  size_t i = 0;
  while (i < x.size() && i < y.size() && x[i] == y[i]) i++;
  return "bodies of " + std::to_string(x.size()) + " and " + std::to_string(y.size()) + " bytes differ at " +
         std::to_string(i);
}

// A plain search through the whole body, configuration text included. A train name containing one
// of the tags would count as the chunk, so such letters must stay out of the rosters used here.
bool Has(const std::string& body, const char* tag) { return body.find(tag) != std::string::npos; }

TEST_F(LayoutFileRoundTrip, EveryChunkReadsBackEqualAndSavesAgainByteForByte) {
  FillEverything();
  // Copies are taken before saving, because the tables are cleared further down and then refilled
  // from the file.
  std::vector<LayoutCell> cells(LayoutGrid, LayoutGrid + GRID_CELLS);
  std::vector<SectionRecord> sections(SectionTable, SectionTable + SectionCount);
  int sectionCount = SectionCount;
  ItineraryRecord before = *ItineraryTable[0];
  TrainRecord train = TrainTable[1];
  std::string first = Save("first.dav");

  // With the tables cleared and the trains loaded afresh, the values checked below can only have
  // come from the file.
  ResetLayoutTables();
  ReloadAllTrains();
  ASSERT_EQ(ReadLayoutFileAt(first.c_str(), nullptr), LOAD_OK);

  for (int i = 0; i < GRID_CELLS; i++) {
    LayoutCell a = cells[size_t(i)], b = LayoutGrid[i];
    // The three marks and the two train fields are taken over from the cell just read, which
    // leaves them out of the memcmp. The rest of the cell must be equal in every byte.
    a.routeMark = b.routeMark;
    a.gradeMark = b.gradeMark;
    a.visitMark = b.visitMark;
    a.trainA = b.trainA;
    a.trainB = b.trainB;
    ASSERT_EQ(memcmp(&a, &b, sizeof a), 0) << "cell " << i / GRID_ROWS << "," << i % GRID_ROWS;
  }
  ASSERT_EQ(SectionCount, sectionCount);
  // The byte comparison holds because SetUp built the sections twice. After a single build, the
  // first section at a turnout could still differ from the one rebuilt on reading.
  EXPECT_EQ(memcmp(sections.data(), SectionTable, sizeof(SectionRecord) * SIZE_T(SectionCount)), 0);
  ASSERT_NE(ItineraryTable[0], nullptr);
  ASSERT_NE(ItineraryTable[79], nullptr);
  EXPECT_STREQ(ItineraryTable[79]->name, "Siding");
  EXPECT_EQ(memcmp(before.steps, ItineraryTable[0]->steps, sizeof(ItineraryStep) * 4), 0);
  EXPECT_EQ(ItineraryCount, 2);
  EXPECT_EQ(PowerSwitchX, 200);
  EXPECT_EQ(ThrottlePosTable[1].x, 120);
  EXPECT_EQ(ThrottlePosTable[1].open, 1);
  EXPECT_EQ(PanelPosTable[0].y, 200);
  EXPECT_TRUE(DesignMode);
  EXPECT_EQ(ReservedFlagA, 3);
  EXPECT_EQ(BackgroundId, 845);
  EXPECT_EQ(SelectedTrain, 1);
  EXPECT_TRUE(TrainMarkerShown);
  EXPECT_EQ(TrainTable[1].speed, 30);
  EXPECT_EQ(TrainTable[1].placed, 1);
  EXPECT_EQ(memcmp(&CarList[TrainTable[1].headCar], &CarList[train.headCar], sizeof(CarRecord)), 0);
  EXPECT_EQ(CarList[CarList[TrainTable[1].headCar].next].x, 3);
  EXPECT_EQ(DetectorTable[4].label, 5);
  EXPECT_EQ(DetectorTable[4].eventTime, 77u);

  std::string second = Save("second.dav");
  EXPECT_EQ(Difference(first, second), "");
}

TEST_F(LayoutFileRoundTrip, OptionalChunksStandOnlyWhenTheLayoutNeedsThem) {
  struct Case {
    const char* tag;
    // A lambda without captures turns into a plain function pointer, so the fixture is handed over
    // as an argument. Each fill sets just enough to require its chunk: for PPOS, a row of 4 in one
    // throttle position is sufficient, even with the window closed.
    void (*fill)(LayoutFileRoundTrip&);
  } cases[] = {
      {"ITIN", [](LayoutFileRoundTrip& t) { t.AddItinerary(5, "One", 1); }},
      {"PPOS", [](LayoutFileRoundTrip&) { ThrottlePosTable[79].y = 4; }},
      {"DPOS", [](LayoutFileRoundTrip&) { PanelPosTable[63] = WindowPosition{0, 9, 5}; }},
      {"DYNA", [](LayoutFileRoundTrip& t) { t.PlaceTrain1(); }},
      {"SYNC", [](LayoutFileRoundTrip&) { DetectorTable[239].label = 240; }},
  };
  const char* optional[] = {"ITIN", "PPOS", "DPOS", "DYNA", "SYNC"};
  std::string bare = UnpackedBody(ReadBytes(Save("bare.dav")));
  for (const char* tag : {"TRPA", "SECT", "OPOS", "FLAG"}) EXPECT_TRUE(Has(bare, tag)) << tag;
  for (const char* tag : optional) EXPECT_FALSE(Has(bare, tag)) << tag;
  // An empty cell is one byte, a cell with an element 29.
  int elements = 0;
  // The extent covers the empty rows below the drawing as well, and each of those cells also costs
  // a byte in the file.
  for (int x = 0; x < GridWidth; x++)
    for (int y = 0; y < GridHeight; y++) elements += GridCell(x, y).elementType != 0;
  // The length is stored low byte first. The BYTE casts matter because a plain char of 0x80 or
  // more may be negative and would spoil the sum.
  size_t text = size_t(BYTE(bare[4]) | BYTE(bare[5]) << 8);
  // Each cell counts one byte and an element 28 more. The hand-built 3 by 2 grid with three
  // elements would give 6 + 84 = 90 bytes, which equals three cells of 29 and three zeros.
  EXPECT_EQ(bare.substr(6 + text + 2 + GridWidth * GridHeight + 28 * elements, 4), "SECT");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // Every case starts from cleared tables, otherwise the fill of the case before would bring its
    // own chunk into this file.
    ResetLayoutTables();
    ReloadAllTrains();
    DrawLayout({"r - 7 ", "L - J "}, 20, 16);
    BuildSectList(FALSE);
    PowerSwitchY = 1;
    c.fill(*this);
    std::string path = Save("one.dav");
    std::string body = UnpackedBody(ReadBytes(path));
    for (const char* tag : optional) EXPECT_EQ(Has(body, tag), strcmp(tag, c.tag) == 0) << tag;
    // The itineraries are dropped first, so that the second save shows the ones read from the
    // file.
    ReleaseAllItineraries();
    ASSERT_EQ(ReadLayoutFileAt(path.c_str(), nullptr), LOAD_OK);
    EXPECT_EQ(Difference(Save("again.dav"), path), "");
  }
}

TEST_F(LayoutFileRoundTrip, WriterCutsLongNamesClearsNegativeWaitsAndDropsTheClipboardBackground) {
  AddItinerary(2, "", 1);
  // Fills the name up to its last byte, which stays zero. That is longer than the 31 characters
  // the file keeps.
  memset(ItineraryTable[2]->name, 'n', ITI_NAME_SIZE - 1);
  ItineraryTable[2]->steps[0].waitSectionLabel = -7;
  BackgroundId = BG_CLIPBOARD;
  std::string path = Save("cut.dav");
  // The writer changes the record in memory, not just the bytes it writes. Only the section wait
  // is treated so: the hand-built file has a waitEvent of -1, which the writer keeps.
  EXPECT_EQ(ItineraryTable[2]->steps[0].waitSectionLabel, 0);
  std::string body = UnpackedBody(ReadBytes(path));
  size_t at = body.find("ITIN");
  ASSERT_NE(at, std::string::npos);
  // The name starts 6 bytes into the chunk, behind the tag, the count and the slot. Its 31
  // characters and the closing zero take 32 bytes.
  EXPECT_EQ(body.substr(at + 6, 32), std::string(31, 'n') + '\0');
  ASSERT_EQ(ReadLayoutFileAt(path.c_str(), nullptr), LOAD_OK);
  EXPECT_EQ(BackgroundId, 0);
  EXPECT_EQ(strlen(ItineraryTable[2]->name), 31u);
}

// The save command answered by a window, as the command dispatcher does.
LRESULT CALLBACK SavingWindow(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND && LOWORD(wp) == CMD_FILE_SAVE) {
    // The window answers 0 whether the save worked or not, so a failure has to be looked up in
    // LastSaveResult.
    SaveLayoutFile(w, 2, TRUE);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

struct LayoutFileSaving : LayoutFileRoundTrip {
  HWND window = nullptr;
  void SetUp() override {
    LayoutFileRoundTrip::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = SavingWindow;
    wc.lpszClassName = "LayoutFileSaving";
    // Later tests in the same process register the same name again. That call fails, but the class
    // from the first one is still there and has the same procedure, so the result is not checked.
    RegisterClassA(&wc);
    window = CreateWindowA("LayoutFileSaving", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    LayoutFileHooks.MsgBoxYesNo = [](UINT) { return IDYES; };
  }
  void TearDown() override {
    DestroyWindow(window);
    LayoutFileRoundTrip::TearDown();
  }
};

TEST_F(LayoutFileSaving, SaveWithoutDialogWritesTheOpenedFileAndKeepsNothingBeside) {
  std::string path = Save("opened.dav");
  ASSERT_EQ(ReadLayoutFileAt(path.c_str(), nullptr), LOAD_OK);
  // Changed after opening, so that finding 222 on the next read proves the file was written again.
  PowerSwitchX = 222;
  EXPECT_EQ(SaveLayoutFile(window, 2, TRUE), 1);
  ASSERT_EQ(ReadLayoutFileAt(path.c_str(), nullptr), LOAD_OK);
  EXPECT_EQ(PowerSwitchX, 222);
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

TEST_F(LayoutFileSaving, FailedSaveStopsTheFileCommandAndKeepsTheLayoutChanged) {
  std::string path = Save("kept.dav");
  ASSERT_EQ(ReadLayoutFileAt(path.c_str(), nullptr), LOAD_OK);
  std::string old = ReadBytes(path);
  // Without this mark there would be nothing to save; with it, the IDYES hook from SetUp leads
  // StopRunningForFile into the save command.
  LayoutModified = TRUE;
  PowerSwitchX = 1;
  std::filesystem::create_directory(path + ".new");  // the new file cannot be made beside the old
  EXPECT_FALSE(StopRunningForFile(window));
  // The obstacle has to go before the second attempt, which must succeed. PowerSwitchX is still 1
  // by then, so the file written will differ from the old one.
  std::filesystem::remove(path + ".new");
  EXPECT_TRUE(LayoutModified);
  EXPECT_EQ(LastSaveResult, -4);
  EXPECT_EQ(ReadBytes(path), old);

  EXPECT_TRUE(StopRunningForFile(window));
  EXPECT_FALSE(LayoutModified);
  EXPECT_NE(ReadBytes(path).size(), 0u);
  EXPECT_NE(ReadBytes(path), old);
}

TEST_F(LayoutFileSaving, WithoutAskToSaveAChangedLayoutIsNotOfferedButModesAndConnectionEnd) {
  // Hooks are plain function pointers and their lambdas cannot capture, so the counters are
  // static. They are set to zero by hand because statics keep their values when the test is
  // repeated.
  static int asked, closed, powerOffs, stops, hidden;
  static DWORD waited;
  asked = closed = powerOffs = stops = hidden = 0;
  waited = 0;
  Parameters.AskToSave = 0;
  LayoutModified = TRUE;
  ManualMode = AutoMode = TRUE;
  // The comma counts the question and then answers yes. If the layout were offered for saving
  // after all, both the count and LayoutModified would show it.
  LayoutFileHooks.MsgBoxYesNo = [](UINT) { return ++asked, IDYES; };
  LayoutFileHooks.Connected = [] { return TRUE; };
  LayoutFileHooks.CloseConnection = [] { ++closed; };
  LayoutFileHooks.PowerOff = [] { ++powerOffs; };
  LayoutFileHooks.GoStop = [] { ++stops; };
  LayoutFileHooks.HideShownItinerary = [] { ++hidden; };
  LayoutFileHooks.Wait = [](DWORD ms) { waited += ms; };
  EXPECT_TRUE(StopRunningForFile(window));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(powerOffs, 1);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(waited, 200u);  // after the stop, and once more
  EXPECT_FALSE(ManualMode);
  EXPECT_FALSE(AutoMode);
  // Nothing was saved, so the layout must still count as changed.
  EXPECT_TRUE(LayoutModified);
}

}  // namespace

namespace {

using plat::test::answer_file;
using plat::test::cancel_file;

TEST_F(LayoutFileSaving, NeverSavedLayoutIsSavedThroughTheSaveDialog) {
  plat::test::clear_file_dialogs();
  // The answers are used in order: the first save is cancelled, the second gets a name. Two
  // dialogs in the list afterwards show that the cancelled save left the layout without a file.
  plat::test::queue_file_dialog_answers({cancel_file(), answer_file(Path("named.dav"))});
  LayoutModified = TRUE;
  EXPECT_EQ(SaveLayoutFile(window, 2, TRUE), -4);  // Save on "noname.dav": the dialog, cancelled
  EXPECT_FALSE(std::filesystem::exists(Path("noname.dav")));
  EXPECT_EQ(SaveLayoutFile(window, 2, TRUE), 1);
  std::vector<plat::test::FileDialogShown> shown = plat::test::file_dialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].save);
  ASSERT_FALSE(shown[0].filters.empty());
  EXPECT_EQ(shown[0].filters[0], std::make_pair(std::string("Circuit Files (*.DAV)"), std::string("*.dav")));
  EXPECT_EQ(shown[0].name, "noname.dav");
  EXPECT_STREQ(LayoutFileName, "named.dav");
  EXPECT_EQ(ReadLayoutFileAt(Path("named.dav").c_str(), nullptr), LOAD_OK);
  plat::test::clear_file_dialogs();
}

TEST_F(LayoutFileSaving, OpenDialogStartsInTheLayoutFolderOfTheRegistry) {
  plat::test::clear_file_dialogs();
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ZQ\\Kolvane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // With no stored folder, the dialog has to fall back on the dav folder under ProgramDir, which
  // is the scratch folder here. The value found in the registry later must therefore come from the
  // call under test.
  RegDeleteValueA(key, "dav_path");
  snprintf(ProgramDir, PathSize, "%s", dir.c_str());
  std::filesystem::create_directory(dir / "dav");
  Save("dav/chosen.dav");
  plat::test::queue_file_dialog_answers({answer_file("chosen.dav"), cancel_file()});
  EXPECT_EQ(SaveLayoutFile(window, 1, FALSE), 1);
  EXPECT_EQ(std::filesystem::path(FileDialogPath).filename(), "chosen.dav");
  char folder[PathSize] = "";
  DWORD size = sizeof folder, type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "dav_path", nullptr, &type, (BYTE*)folder, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(folder), dir.string() + "\\dav");
  // The second queued answer cancels the dialog, which gives -4 where the chosen file gave 1.
  EXPECT_EQ(SaveLayoutFile(window, 1, FALSE), -4);
  RegDeleteValueA(key, "dav_path");
  RegCloseKey(key);
  plat::test::clear_file_dialogs();
}

}  // namespace

namespace {

HBITMAP clipboardPicture;
std::vector<std::string> savedPictures;

TEST_F(LayoutFileSaving, ClipboardBackgroundIsOfferedAndSavedBesideTheLayout) {
  clipboardPicture = CreateBitmap(4, 4, 1, 32, nullptr);
  savedPictures.clear();
  LayoutFileHooks.ClipboardBackground = [] { return clipboardPicture; };
  LayoutFileHooks.ClipboardBackgroundChecked = [] { return TRUE; };
  // Notes the path and reports success without writing a picture, so only the choice of name is
  // tested.
  LayoutFileHooks.SaveBitmapAsDib = [](HBITMAP, const char* path) { return savedPictures.push_back(path), 1; };
  struct Case {
    const char* folder;
    int answer;
    WORD previous, background;
    const char* picture;
  } cases[] = {
      {"plain", IDYES, 845, BG_LAYOUT_PICTURE, "layout.BMP"},
      {"my.dir", IDYES, 845, BG_LAYOUT_PICTURE, "layout.BMP"},  // the dot of a folder is no extension
      {"plain", IDNO, 845, 845, nullptr},
  };
  // Static so that the lambda can read it without a capture; each case sets it before saving.
  static int answer;
  LayoutFileHooks.MsgBoxYesNo = [](UINT) { return answer; };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + (c.answer == IDYES ? " yes" : " no"));
    savedPictures.clear();
    answer = c.answer;
    std::filesystem::create_directories(dir / c.folder);
    std::string path = (dir / c.folder / "layout").string();  // a name without extension
    snprintf(LayoutPath, PathSize, "%s", path.c_str());
    snprintf(FileDialogPath, sizeof FileDialogPath, "%s", path.c_str());  // the layout last opened
    BackgroundId = BG_CLIPBOARD;
    // The background to return to when the user declines to keep the picture, as the third case
    // expects.
    PreviousBackgroundId = c.previous;
    EXPECT_EQ(SaveLayoutFile(window, 2, TRUE), 1);
    EXPECT_EQ(BackgroundId, c.background);
    if (c.picture) {
      ASSERT_EQ(savedPictures.size(), 1u);
      // The extension is added behind the file's own name. Cutting at the last dot of the whole
      // path would turn my.dir\layout into my.BMP.
      EXPECT_EQ(savedPictures[0], (dir / c.folder / c.picture).string());
    } else {
      EXPECT_TRUE(savedPictures.empty());
    }
  }
  DeleteObject(clipboardPicture);
}

TEST_F(LayoutFileRoundTrip, ConfigurationTextIsCutAt32000Characters) {
  // Longer than the limit by itself, so the cut falls within the run of x whatever the lines
  // before it add up to.
  Roster(std::string("[SOUNDS]\r\n") + std::string(40000, 'x') + "\r\n");
  std::string body = UnpackedBody(ReadBytes(Save("long.dav")));
  EXPECT_EQ(BYTE(body[4]) | BYTE(body[5]) << 8, 32000);
  EXPECT_EQ(body.substr(6, 12), "[PARAMETERS]");
  // The stored text has no \r, so the 32000 are characters as they stand in the file, not as in
  // the working file.
  EXPECT_EQ(body.substr(6, 32000).find('\r'), std::string::npos);
}

}  // namespace
