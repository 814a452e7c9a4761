// Files of versions 1.0, 1.4 and 1.6, built byte by byte from their record
// layouts, read into the model.
#include "model/layout_reader.h"

#include "display/itineraries.h"
#include "engine/feedback.h"
#include "engine/trains.h"
#include "model/layout_file.h"
#include "model/layout_file_fixture.h"
#include "model/roster.h"
#include "model/sections.h"
#include "model/topology.h"
#include "ui/commands.h"
#include "ui/power_switch.h"

#include <gtest/gtest.h>

namespace {

const char* const Master =
    "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n[PARAMETERS]\r\nSPEEDSCALEFACTOR=100\r\n[TRAIN1]\r\nTYPE=STEAM\r\nID=3\r\n"
    "WAG1=CAR\r\n";

struct LayoutFileVersions : LayoutFileTest {
  void SetUp() override {
    LayoutFileTest::SetUp();
    WriteBytes(MainIniPath, Master);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, MainIniPath);
  }
  int Open(const std::string& bytes) {
    std::string path = Path("old.dav");
    WriteBytes(path, bytes);
    return ReadLayoutFileAt(path.c_str(), nullptr);
  }
};

FileCell Straight(WORD section) {
  return FileCell{ET_STRAIGHT, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, section, 0, 0, 0, 0, 65535, 65535, 'B', 0, 0, EK_TRACK};
}

FileCell End(BYTE orientation, WORD section) {
  FileCell c = Straight(section);
  c.type = ET_END;
  c.orientation = orientation;
  c.elementKind = EK_END;
  return c;
}

// "[ - ]" with its section, and a FLAG chunk whose polarity byte is set.
std::string Body(const std::string& stepsChunk) {
  BYTE rest[22] = {0, 1, 0, 0, 3, 0, 0, 0, 31, 0, 0, 0, 2, 0, 0, 0, 0, 1, 3, 0x02, 0, 0xFF};
  Bytes b;
  b.u8(3).u8(1).raw(CellBytes(End(2, 1))).raw(CellBytes(Straight(1))).raw(CellBytes(End(0, 1)));
  b.raw("SECT").u16(1).raw(SectionBytes(0, 3, 3, 0, 0, rest));
  b.raw(stepsChunk);
  b.raw("OPOS").u16(-4).u16(0);
  b.raw("FLAG").zeros(5).u8(1).zeros(14);
  return b.b;
}

std::string OneStep(bool shortForm) {
  FileStep s{3, 65535, 0, 0, 0, 1, 0, 0, 2, 2, 0, 0, 255, 1, 0, 9, 1};
  return Bytes().raw("ITIN").u8(1).u8(0).raw("Old").u8(0).u16(1).raw(StepBytes(s, shortForm)).b;
}

TEST_F(LayoutFileVersions, Version16IsReadUnpackedWithTheMastersConfiguration) {
  ASSERT_EQ(Open("RIVOD OVERUZE 1.6" + Body(OneStep(false))), LOAD_OK);
  EXPECT_EQ(GridCell(1, 0).elementType, ET_STRAIGHT);
  EXPECT_EQ(SectionCount, 1);
  const ItineraryStep& s = ItineraryTable[0]->steps[0];
  EXPECT_EQ(s.pauseMs, 3u);  // milliseconds already
  EXPECT_EQ(s.reversing, 1);
  EXPECT_EQ(s.stopX, 1);
  EXPECT_EQ(s.spare08, 9u);
  EXPECT_TRUE(PolaritySet);
  EXPECT_EQ(PowerSwitchX, 0);  // a negative x becomes 0
  EXPECT_EQ(PowerSwitchY, 1);  // a y below 1 becomes 1
  // The working file is the master's copy; the roster comes from it.
  EXPECT_NE(ReadBytes(WorkIniPath).find("[TRAIN1]"), std::string::npos);
  EXPECT_TRUE(TrainDefined(TrainTable[1]));
}

TEST_F(LayoutFileVersions, Version14StepsAreShortWithPausesInSecondsAndNoReversing) {
  ASSERT_EQ(Open("RIVOD OVERUZE 1.4" + Body(OneStep(true))), LOAD_OK);
  const ItineraryStep& s = ItineraryTable[0]->steps[0];
  EXPECT_EQ(s.pauseMs, 3000u);
  EXPECT_EQ(s.reversing, 0);
  EXPECT_EQ(s.stopX, 0);
  EXPECT_EQ(s.spare08, 0u);
  EXPECT_EQ(s.exitX, 2);
  EXPECT_EQ(s.switchState, 255);
  EXPECT_FALSE(PolaritySet);
}

TEST_F(LayoutFileVersions, CurrentVersionWithoutConfigurationTextRebuildsTheWorkingFile) {
  ASSERT_EQ(Open(PackedFile(Body(OneStep(false)))), LOAD_OK);
  EXPECT_NE(ReadBytes(WorkIniPath).find("[TRAIN1]"), std::string::npos);
  EXPECT_TRUE(TrainDefined(TrainTable[1]));
  EXPECT_EQ(ItineraryTable[0]->steps[0].pauseMs, 3u);
}

// 1.0: two tracks with the old section numbers 7 and 9; their straight cells
// carry the sections' attributes.
std::string Version10(const std::string& chunks) {
  FileCell10 end{ET_END, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65535, 65535, 0, 0};
  auto track = [&](WORD old, WORD length, BYTE label) {
    FileCell10 left = end, right = end, middle = end;
    left.sectionId = right.sectionId = middle.sectionId = old;
    right.orientation = 0;
    middle.type = ET_STRAIGHT;
    middle.orientation = 0;
    middle.cellCount = 3;
    middle.length = length;
    middle.maxSpeed = 40;
    middle.label = label;
    middle.labelX = 25;
    middle.labelY = 30;
    return std::vector<FileCell10>{left, middle, right};
  };
  std::vector<FileCell10> top = track(7, 500, 4), bottom = track(9, 1200, 0);
  Bytes b;
  b.raw("RIVOD OVERUZE 1.0").u8(3).u8(3);
  for (int x = 0; x < 3; x++) b.raw(Cell10Bytes(top[size_t(x)])).u8(0).raw(Cell10Bytes(bottom[size_t(x)]));
  return b.b + chunks;
}

TEST_F(LayoutFileVersions, Version10RebuildsItsSectionsAndMapsTheOldNumbers) {
  ASSERT_EQ(Open(Version10(Bytes().raw("OPOS").u16(0).u16(0).b)), LOAD_OK);
  ASSERT_EQ(SectionCount, 2);
  int top = GridCell(1, 0).sectionId, bottom = GridCell(1, 2).sectionId;
  EXPECT_EQ(SectIndexOfId(7), top);
  EXPECT_EQ(SectIndexOfId(9), bottom);
  EXPECT_EQ(SectIndexOfId(8), 0);
  EXPECT_EQ(SectIndexOfId(0), 0);
  const SectionRecord& t = SectionTable[top - 1];
  EXPECT_EQ(t.length, 500);  // a length above 255 is kept whole
  EXPECT_EQ(t.cellCount, 3);
  EXPECT_EQ(t.maxSpeed10, 31);
  EXPECT_EQ(t.label, 4);
  EXPECT_EQ(t.labelX, 25);
  EXPECT_EQ(t.electricBlock, -1);
  EXPECT_EQ(SectionTable[bottom - 1].length, 1);  // above 999
  EXPECT_EQ(GridCell(1, 0).commandLetter, 'B');
  EXPECT_EQ(GridCell(1, 0).trainB, 0);
}

TEST_F(LayoutFileVersions, Version10RunningStateAndDetectorsGoThroughTheOldNumbers) {
  // A 1.0 file leaves the configuration as it is: the roster is the working file's.
  Roster("[TRAIN1]\r\nTYPE=STEAM\r\nID=3\r\nWAG1=CAR\r\n");
  Bytes dyna;
  dyna.raw("FLAG").zeros(20).raw("DYNA").u8(1).u8(1);
  dyna.u8(1).u16(128).zeros(16).zeros(12).u16(9).u16(5).u16(0).u16(9);  // conflict 9, detector word 5, section 9
  dyna.u16(3).u16(2).zeros(4).u8(0).u8(1).zeros(6).u16(0).zeros(4).zeros(6).u16(0).u16(9).zeros(8).zeros(5).zeros(7);
  dyna.u8(1);
  dyna.u16(16).zeros(13);  // the extra leading record
  dyna.u16(16).u16(9).u16(0xFFFF).u16(0xFFFF).u8(1).u8(2).u8(2).u8(0).u8(0).u8(4).u8(1);
  dyna.u16(16).u16(9).u16(0xFFFF).u16(0xFFFF).u8(0).u8(2).u8(2).u8(0).u8(0).u8(4).u8(0);  // last: byte 0
  dyna.raw("SYNC").u8(1).u8(1).u32(0).u16(1).u16(7).u16(0).u8(1).u8(0).u8(0).u8(0).u8(255);
  ASSERT_EQ(Open(Version10(Bytes().raw("OPOS").u16(0).u16(1).b + dyna.b)), LOAD_OK);
  ASSERT_TRUE(TrainDefined(TrainTable[1]));
  const TrainRecord& t = TrainTable[1];
  int bottom = SectIndexOfId(9);
  EXPECT_EQ(t.conflictSection, bottom);
  EXPECT_EQ(t.sectionId, bottom);
  EXPECT_EQ(t.tailSections[0], bottom);
  EXPECT_EQ(t.expectedDetector, 5);
  EXPECT_EQ(t.detectorAhead, 3);
  EXPECT_EQ(t.detectorDistance, 2);
  EXPECT_EQ(t.placed, 1);
  const CarRecord& head = CarList[t.headCar];
  EXPECT_EQ(head.x, 1);
  EXPECT_EQ(head.y, 2);
  EXPECT_EQ(head.sectionId, bottom);
  EXPECT_EQ(CarList[head.next].x, 0);
  EXPECT_EQ(DetectorTable[0].label, 1);
  EXPECT_EQ(DetectorTable[0].sectionId, SectIndexOfId(7));
}

}  // namespace
