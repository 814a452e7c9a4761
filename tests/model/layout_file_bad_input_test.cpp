// Files that lie, end early or name what the tables cannot hold, and saves
// that cannot be made: each refused or failed visibly, nothing lost.
#include "model/layout_reader.h"

#include "display/itineraries.h"
#include "engine/feedback.h"
#include "engine/train_commands.h"
#include "model/layout_file.h"
#include "model/layout_file_fixture.h"
#include "model/layout_stream.h"
#include "model/sections.h"
#include "ui/commands.h"
#include "ui/power_switch.h"
#include "ui/throttles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <random>

namespace {

// A small layout's chunks, each a part that a case can replace.
struct Parts {
  // Body() joins the chunks in this fixed order, and an empty string leaves its chunk out of the
  // file altogether.
  std::string grid, sect, itin, opos, ppos, dpos, flag, dyna, sync;
  std::string Body() const { return grid + sect + itin + opos + ppos + dpos + flag + dyna + sync; }
};

// The cell belongs to section 1, the only section Good() writes; a cell naming a section that the
// file lacks would spoil every case built on it.
FileCell Track(BYTE type, BYTE orientation) {
  return FileCell{type, 0, 0, 0, orientation, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 65535, 65535, 'B', 0, 0, 0};
}

// Cells are written column by column. Only the first three of the top row hold track, at 29 bytes
// each; an empty cell is a single zero byte. The default 3 by 1 grid is thus 2 + 3 * 29 = 89
// bytes.
std::string Grid(const FileCell& middle, int width = 3, int height = 1) {
  Bytes b;
  b.u8(width).u8(height);
  for (int x = 0; x < width; x++)
    for (int y = 0; y < height; y++) {
      if (y > 0 || x > 2) {
        b.u8(0);
        continue;
      }
      b.raw(CellBytes(x == 0 ? Track(ET_END, 2) : x == 1 ? middle : Track(ET_END, 0)));
    }
  return b.b;
}

std::string Section(int position, int id) {
  BYTE rest[22] = {0, 1, 0, 0, 3, 0, 0, 0, 31, 0, 0, 0, 2, 0, 0, 0, 0, 1, 3, 0x02, 0, 0xFF};
  std::string s = SectionBytes(position, 3, 3, 0, 0, rest);
  // SectionBytes numbers the section position + 1; overwriting the low byte lets a case break that
  // rule. Section(0, 1) stays coherent, Section(0, 2) does not.
  s[2] = char(id);
  return s;
}

// The count, slot and step total are written as given, even when no table could hold them. At most
// three step records follow, so a claim of 1,026 steps has to be refused without that many being
// present.
std::string Itin(int count, int slot, const std::string& name, int steps, const FileStep& step) {
  Bytes b;
  b.raw("ITIN").u8(count).u8(slot).raw(name).u8(0).u16(steps);
  for (int i = 0; i < steps && i < 3; i++) b.raw(StepBytes(step, false));
  return b.b;
}

// The step enters at cell (0, 0) and leaves at (2, 0), the two ends of the default grid. Its 65535
// for the next step and 255 for the turnout state are accepted, unlike the 5000 and 7 tried below.
const FileStep GoodStep = {0, 65535, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0, 255, 0, 0, 0, 0};

// The coherent file that the tests damage one chunk at a time. It has no DYNA chunk, so a case
// that wants one adds it.
Parts Good() {
  Parts p;
  p.grid = Grid(Track(ET_STRAIGHT, 0));
  p.sect = Bytes().raw("SECT").u16(1).raw(Section(0, 1)).b;
  p.itin = Itin(1, 0, "A", 1, GoodStep);
  // The 10 comes back as PowerSwitchX, which later tests read to show that the reader stayed in
  // step through the grid, sections and itineraries before it.
  p.opos = Bytes().raw("OPOS").u16(10).u16(10).b;
  p.ppos = Bytes().raw("PPOS").u8(1).u8(1).u16(5).u16(5).u8(0).b;
  // Panel entry 64 is accepted here and 65 is refused below, so the good file sits on the edge of
  // the range.
  p.dpos = Bytes().raw("DPOS").u8(1).u8(64).u16(5).u16(5).u8(0).b;
  p.flag = Bytes().raw("FLAG").zeros(20).b;
  p.sync = Bytes().raw("SYNC").u8(1).zeros(16 * 240).b;
  return p;
}

struct BadInput : LayoutFileTest {
  // Passing `after` hands back the file's bytes once the load is over, so a caller can tell
  // whether reading altered it.
  int Open(const std::string& file, std::string* after = nullptr) {
    std::string path = Path("bad.dav");
    WriteBytes(path, file);
    int result = ReadLayoutFileAt(path.c_str(), nullptr);
    if (after) *after = ReadBytes(path);
    return result;
  }
  int OpenBody(const Parts& p) { return Open(PackedFile(p.Body())); }
};

// The baseline for the refusals: if this file failed, a damaged copy could be refused for a reason
// other than its damage.
TEST_F(BadInput, GoodFileOpens) { EXPECT_EQ(OpenBody(Good()), LOAD_OK); }

TEST_F(BadInput, IncoherentFilesAreRefusedAndLeftAsTheyAre) {
  FileStep far = GoodStep, dangling = GoodStep, turned = GoodStep;
  far.entryX = 255;
  dangling.next = 5000;
  turned.switchState = 7;
  FileCell horn = Track(ET_HORN, 0), foreign = Track(ET_STRAIGHT, 0);
  horn.label = 200;
  foreign.sectionId = 2000;
  struct Case {
    const char* what;
    std::function<void(Parts&)> damage;
    // Limits are tried from both sides where it matters: a name of 31 letters and its closing zero
    // fills 32 bytes and loads, while one letter more gets a result code of its own.
    int result;
  } cases[] = {
      {"no SECT", [](Parts& p) { p.sect = "SECX" + p.sect.substr(4); }, LOAD_INCOHERENT},
      {"a section not numbered by its position", [](Parts& p) { p.sect = Bytes().raw("SECT").u16(1).raw(Section(0, 2)).b; },
       LOAD_INCOHERENT},
      {"1,025 sections", [](Parts& p) { p.sect = Bytes().raw("SECT").u16(1025).b; }, LOAD_INCOHERENT},
      {"a cell naming section 2000", [&](Parts& p) { p.grid = Grid(foreign); }, LOAD_INCOHERENT},
      {"a horn label beyond the horn table", [&](Parts& p) { p.grid = Grid(horn); }, LOAD_INCOHERENT},
      {"81 itineraries", [](Parts& p) { p.itin = Itin(81, 0, "A", 1, GoodStep); }, LOAD_INCOHERENT},
      {"itinerary slot 80", [](Parts& p) { p.itin = Itin(1, 80, "A", 1, GoodStep); }, LOAD_INCOHERENT},
      {"a name of 33 bytes", [](Parts& p) { p.itin = Itin(1, 0, std::string(32, 'x'), 1, GoodStep); },
       LOAD_NAME_TOO_LONG},
      {"a name of 32 bytes", [](Parts& p) { p.itin = Itin(1, 0, std::string(31, 'x'), 1, GoodStep); }, LOAD_OK},
      {"1,026 steps", [](Parts& p) { p.itin = Itin(1, 0, "A", 1026, GoodStep); }, LOAD_INCOHERENT},
      {"a step cell outside the grid", [&](Parts& p) { p.itin = Itin(1, 0, "A", 1, far); }, LOAD_INCOHERENT},
      {"a step leading to step 5000", [&](Parts& p) { p.itin = Itin(1, 0, "A", 1, dangling); }, LOAD_INCOHERENT},
      {"a turnout state of 7", [&](Parts& p) { p.itin = Itin(1, 0, "A", 1, turned); }, LOAD_INCOHERENT},
      {"an itinerary cut short", [](Parts& p) { p.itin[8] = 2; p.opos.clear(); p.ppos.clear(); p.dpos.clear();
         // After the tag, count, slot, "A" and its zero, byte 8 is the low byte of the step total.
         // It now promises two steps where one is written, and the later chunks are cleared so
         // that their bytes cannot pass for the second.
         p.flag.clear(); p.sync.clear(); }, LOAD_INCOHERENT},
      {"throttle entry 0", [](Parts& p) { p.ppos[5] = 0; }, LOAD_INCOHERENT},
      {"81 throttle entries", [](Parts& p) { p.ppos[4] = 81; }, LOAD_INCOHERENT},
      {"panel entry 65", [](Parts& p) { p.dpos[5] = 65; }, LOAD_INCOHERENT},
      {"a throttle entry cut short", [](Parts& p) { p.ppos = "PPOS\x02" + p.ppos.substr(5); p.dpos.clear();
         // The same trick: two entries are promised, one is present, and nothing follows it.
         p.flag.clear(); p.sync.clear(); }, LOAD_INCOHERENT},
      {"running-state counts that differ", [](Parts& p) { p.dyna = Bytes().raw("DYNA").u8(2).u8(3).b; },
       LOAD_INCOHERENT},
      {"no optional chunk and no OPOS",
       [](Parts& p) { p.itin.clear(); p.opos.clear(); p.ppos.clear(); p.dpos.clear(); p.sync.clear(); }, LOAD_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so no damage carries over into the next.
    Parts p = Good();
    c.damage(p);
    std::string file = PackedFile(p.Body()), after;
    EXPECT_EQ(Open(file, &after), c.result);
    EXPECT_EQ(after, file);
  }
}

TEST_F(BadInput, WrongMagicsAndLyingPackedHeadersAreRefused) {
  std::string good = PackedFile(Good().Body());
  // Replaces the 8 bytes after the 17-byte magic: the unpacked length, then the packed length. The
  // code itself starts at 25, so good.size() - 25 is its true length and good.size() claims 25
  // bytes too many.
  auto withHeader = [&](DWORD unpacked, DWORD packed) {
    std::string f = good;
    std::string h = Bytes().u32(unpacked).u32(packed).b;
    return f.replace(17, 8, h);
  };
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"an unknown version", "RIVOD OVERUZE 1.9" + good.substr(17)},
      {"no magic", ""},
      {"a short magic", "RIVOD OVER"},
      {"a body longer than any layout", withHeader(LayoutBodyMax + 1, DWORD(good.size() - 25))},
      {"more code than the file holds", withHeader(DWORD(Good().Body().size()), DWORD(good.size()))},
      {"a body claiming to be empty", withHeader(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Open(c.file), LOAD_INCOHERENT);
  }
  // A file that is not there has its own result, apart from one that is there but makes no sense.
  EXPECT_EQ(ReadLayoutFileAt(Path("missing.dav").c_str(), nullptr), LOAD_CANNOT_OPEN);
}

TEST_F(BadInput, TruncatedFilesOfEveryLengthNeverCrash) {
  std::string unpacked = "RIVOD OVERUZE 1.6" + Good().Body();
  std::string packed = PackedFile(Good().Body());
  for (const std::string* file : {&unpacked, &packed})
    for (size_t n = 0; n < file->size(); n += n < 40 ? 1 : 151) {
      int result = Open(file->substr(0, n));
      // Both results are right, since a cut may take away nothing but optional chunks.
      ASSERT_TRUE(result == LOAD_OK || result == LOAD_INCOHERENT) << n << ": " << result;
    }
}

TEST_F(BadInput, OversizeGridIsReadCellByCellAndCut) {
  Parts p = Good();
  // All 5,400 cells must be consumed, even those the tables have no room for. Stopping early would
  // make the reader look for SECT among the remaining cells, so the counts and the switch position
  // below prove that it did not.
  p.grid = Grid(Track(ET_STRAIGHT, 0), 90, 60);
  EXPECT_EQ(OpenBody(p), LOAD_OK);
  EXPECT_EQ(GridCell(1, 0).elementType, ET_STRAIGHT);
  EXPECT_EQ(SectionCount, 1);
  EXPECT_EQ(ItineraryCount, 1);
  EXPECT_EQ(PowerSwitchX, 10);
}

TEST_F(BadInput, DetectorRecordsAreTakenByPositionOnly) {
  Parts p = Good();
  Bytes sync;
  sync.raw("SYNC").u8(2);
  for (int position = 1; position <= 240; position++) {
    // Record 5 claims to be detector 9. It must be dropped, leaving entries 5 and 9 both
    // unlabelled, while record 3 is still taken after the empty record 2.
    int label = position == 1 ? 1 : position == 3 ? 3 : position == 5 ? 9 : 0;
    // A record is 16 bytes. Its 32-bit number is the position, so eventTime 3 in the third entry
    // proves that it came from the third record.
    sync.u8(label).u32(DWORD(position)).u16(0).u16(1).u16(0).u8(position == 1 ? 2 : 1).u8(0).u8(0).u8(0).u8(255);
  }
  p.sync = sync.b;
  ASSERT_EQ(OpenBody(p), LOAD_OK);
  EXPECT_EQ(DetectorTable[0].label, 1);
  EXPECT_EQ(DetectorTable[0].x, 2);
  EXPECT_EQ(DetectorTable[2].label, 3);  // past a gap
  EXPECT_EQ(DetectorTable[2].eventTime, 3u);
  EXPECT_EQ(DetectorTable[8].label, 0);  // a label that is not its position
  EXPECT_EQ(DetectorTable[4].label, 0);
  int labelled = 0;
  for (int i = 0; i < 240; i++) labelled += DetectorTable[i].label != 0;
  EXPECT_EQ(labelled, 2);
}

TEST_F(BadInput, SelectedTrainBeyondTheTableIsNone) {
  Parts p = Good();
  // Offset 14 of the FLAG data, after the 4-byte tag. Unlike a bad count or index in the cases
  // above, this value does not refuse the file; the selection just falls back to 0.
  p.flag[4 + 14] = 100;
  ASSERT_EQ(OpenBody(p), LOAD_OK);
  EXPECT_EQ(SelectedTrain, 0);
}

TEST_F(BadInput, LayoutTextNeverReachesTheMasterFile) {
  std::string text = "[DLL]\nCTRLCOM=evil.dll\n[PARAMETERS]\nSPEEDSCALEFACTOR=7\n";
  std::string withText = PackedFile(Bytes().raw("TRPA").u16(int(text.size())).raw(text).b + Good().Body());
  // With the key absent, a leaked SPEEDSCALEFACTOR would show up as an added line, and a leaked
  // CTRLCOM as a changed one.
  std::string master = "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n[PARAMETERS]\r\nHINT=1\r\n";  // no SPEEDSCALEFACTOR
  for (bool samePath : {false, true}) {
    SCOPED_TRACE(samePath ? "working path is the master's" : "separate files");
    WriteBytes(MainIniPath, master);
    // The call with null section, key and value drops the cached copy of the file, so later
    // profile reads see the bytes just written.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, MainIniPath);
    // The paths stay equal once set, which is why the case with separate files runs first.
    if (samePath) snprintf(WorkIniPath, PathSize, "%s", MainIniPath);
    EXPECT_EQ(Open(withText), LOAD_OK);
    // A file without text follows one with text, so putting the settings back must spare the
    // master file as well.
    EXPECT_EQ(Open("RIVOD OVERUZE 1.6" + Good().Body()), LOAD_OK);
    EXPECT_EQ(ReadBytes(MainIniPath), master);
  }
}

// Starts each test from a layout saved on disk and marked as modified. `old` holds that save's
// bytes, the measure of whether a failed save lost anything.
struct FailedSaves : LayoutFileTest {
  std::string path;
  std::string old;
  void SetUp() override {
    LayoutFileTest::SetUp();
    DrawLayout({"[ - ] "}, 20, 16);
    BuildSectList(FALSE);
    path = Path("kept.dav");
    ASSERT_EQ(WriteLayoutFileAt(path.c_str(), nullptr), 1);
    old = ReadBytes(path);
    snprintf(LayoutPath, PathSize, "%s", path.c_str());
    LayoutModified = TRUE;
  }
  // Eighty itineraries of noise: a body the codec cannot pack small.
  void FillWithNoise(int itineraries) {
    // The fixed seed gives the same noise on each run, so the packed size does not vary between
    // runs.
    std::mt19937 noise(7);
    for (int slot = 0; slot < itineraries; slot++) {
      ItineraryRecord* r = AllocItiRecord(ITI_STEPS);
      r->stepCount = ITI_STEPS;
      for (ItineraryStep& s : r->steps) {
        s.pauseMs = DWORD(noise());
        s.spare08 = DWORD(noise());
        // Noise here would make links to steps that do not exist; only the pause and the spare
        // field carry it.
        s.nextStep = ITI_NO_LINK;
      }
      ItineraryTable[slot] = r;
    }
  }
  // A failed save has to report -4, leave the layout marked as modified so the changes still count
  // as unsaved, keep the earlier file byte for byte and leave no ".new" file behind.
  void ExpectFailedAndKept() {
    EXPECT_EQ(SaveLayoutFile(nullptr, 2, TRUE), -4);
    EXPECT_EQ(LastSaveResult, -4);
    EXPECT_TRUE(LayoutModified);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
  }
};

TEST_F(FailedSaves, FolderThatCannotTakeTheFile) {
  // A folder with the temporary file's name stops that file from being created. The checks are
  // written out here because ExpectFailedAndKept() demands that nothing of that name exists.
  std::filesystem::create_directory(path + ".new");
  EXPECT_EQ(SaveLayoutFile(nullptr, 2, TRUE), -4);
  EXPECT_TRUE(LayoutModified);
  EXPECT_EQ(ReadBytes(path), old);
  std::filesystem::remove(path + ".new");
  // Root may write to a folder whatever its permission bits say, so this half would prove nothing
  // there.
  if (geteuid() != 0) {
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    ExpectFailedAndKept();
    // Write permission must return before TearDown, which deletes the folder's contents.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  }
}

TEST_F(FailedSaves, DiskFullPartWay) {
  FillWithNoise(1);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Copying the saved limits keeps the hard limit as it was; only the soft one drops, so it can be
  // raised again afterwards.
  rlimit small = saved;
  small.rlim_cur = 4096;
  // A write past the size limit raises SIGXFSZ, which by default ends the process. Ignored, it
  // turns into a failed write that the save code can report, so this must precede the lower limit.
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ExpectFailedAndKept();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
}

TEST_F(FailedSaves, BodyBeyondThePackedLimit) {
  // Slots 0 to 79 are all the table has; slot 80 is refused on reading.
  FillWithNoise(80);
  ExpectFailedAndKept();
}

}  // namespace

namespace {

TEST_F(BadInput, WithoutContextLoadTheModesTrainsAndDetectorsStayAndTheNextFileReadsRight) {
  Parts p = Good();
  p.flag[4] = 1;  // layout design
  p.sync = Bytes().raw("SYNC").u8(1).u8(1).zeros(14).u8(255).b;
  // The fixture sets ContextLoad to 1 in memory, so the results for "0" show that a load takes the
  // setting from the master file.
  auto master = [this](const char* contextLoad) {
    WriteBytes(MainIniPath, std::string("[PARAMETERS]\r\nCONTEXTLOAD=") + contextLoad + "\r\n");
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, MainIniPath);
  };
  master("0");
  EXPECT_EQ(OpenBody(p), LOAD_OK);
  EXPECT_FALSE(DesignMode);
  // The record's label is 1 in the file, yet the entry stays at the 0 it had before the load.
  EXPECT_EQ(DetectorTable[0].label, 0);
  // The packed body was left before its end; an unpacked file reads next.
  master("1");
  EXPECT_EQ(Open("RIVOD OVERUZE 1.6" + p.Body()), LOAD_OK);
  EXPECT_TRUE(DesignMode);
  EXPECT_EQ(DetectorTable[0].label, 1);
  EXPECT_EQ(PowerSwitchX, 10);
}

}  // namespace
