// A current-format file built byte by byte from the record layouts, read
// into the tables, and the writer's body for the same layout compared with it.
#include "model/layout_file.h"

#include "display/itineraries.h"
#include "engine/feedback.h"
#include "engine/train_commands.h"
#include "engine/trains.h"
#include "model/layout_file_fixture.h"
#include "model/layout_reader.h"
#include "model/layout_stream.h"
#include "model/sections.h"
#include "ui/commands.h"
#include "ui/panels.h"
#include "ui/power_switch.h"
#include "ui/throttles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The text ends its lines with a bare \n and puts [DLL] ahead of [PARAMETERS]. The field-by-field
// test relies on both: the driver name must reach LayoutDriverName, while the working file must
// begin at [PARAMETERS] and have \r\n line ends. WAG1 is the one wagon for which the DYNA chunk
// carries a second vehicle record.
const char* const Trpa =
    "[DLL]\nCTRLCOM=kblk_32n.dll\n[PARAMETERS]\nSPEEDSCALEFACTOR=100\n[TRAIN1]\nTYPE=STEAM\nID=3\nNAME=Blue\nWAG1=CAR\n";

// The middle cell of "[ - ]": every field a value of its own.
FileCell MiddleCell() {
  // The two-byte values have unequal halves, such as 0x0102 for labelX, so that swapped bytes or a
  // field read one place off shows in the comparison. The section number 1 must match the single
  // section record of the file.
  return FileCell{ET_STRAIGHT, 0x21, 9,   0,      0,      0, 0, 7, 4, 0x0102, 0x0304, 2,
                  1,           3,    0,   0,      0x80,   0x0A0B, 0x0C0D, 'B', 5, 1, EK_TRACK};
}

// Only the orientation differs between the two ends: HandBuiltBody passes 2 for the left one and 0
// for the right.
FileCell EndCell(BYTE orientation) {
  return FileCell{ET_END, 0, 0, 0, orientation, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 65535, 65535, 0, 0, 0, EK_END};
}

// Ends and kind as the section builder makes them for this track, so that the section survives the rebuild.
const BYTE SectionRest[22] = {0, 1, 0, 0, 3, 0, 7, 2, 12, 0, 0, 0, 2, 0, 0, 0, 0, 1, 3, 0x02, 0, 0xFF};

// Step 0 leads to step 1, whose 65535 must read as ITI_NO_LINK. The spare fields of step 0 are
// filled as well, because reader and writer have to carry them through unchanged.
const FileStep Steps[2] = {
    {1500, 1, 5, -1, 2, 1, 0, 0, 2, 2, 0, 0, 255, 1, 0, 0xDEADBEEF, 7},
    {0, 65535, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 255, 0, 0, 0, 0},
};

std::string HandBuiltBody(const std::string& trpa) {
  Bytes b;
  // The tag and the two-byte length take 6 bytes, so the text starts at body offset 6 and the grid
  // follows right after it. The comparison with the writer's body counts on this.
  b.raw("TRPA").u16(int(trpa.size())).raw(trpa);
  b.u8(3).u8(2);
  // Cells go column by column, from the top down. Each column here is a 29-byte cell for row 0 and
  // a single zero byte for the empty cell in row 1.
  b.raw(CellBytes(EndCell(2))).u8(0).raw(CellBytes(MiddleCell())).u8(0).raw(CellBytes(EndCell(0))).u8(0);
  b.raw("SECT").u16(1).raw(SectionBytes(0, 3, 60, 0x0506, 0x0708, SectionRest));
  // One itinerary, for slot 3. The name carries its own terminating zero and so takes 5 bytes.
  b.raw("ITIN").u8(1).u8(3).raw("Loop").u8(0).u16(2).raw(StepBytes(Steps[0], false)).raw(StepBytes(Steps[1], false));
  b.raw("OPOS").u16(100).u16(50);
  b.raw("PPOS").u8(1).u8(1).u16(10).u16(20).u8(1);
  // Panels are numbered from 1 in the file and from 0 in the table: 64 lands in PanelPosTable[63].
  // The -5 is stored as the bytes FB FF and must come back negative.
  b.raw("DPOS").u8(1).u8(64).u16(-5).u16(7).u8(0);
  b.raw("FLAG").u8(0).u8(1).u8(0).u8(0).u8(1).u8(1).u8(0xA5).u8(1).u8(0).u8(0).u8(1).u8(0x5A).u16(849).u8(0xFE);
  // Twelve single bytes, the two-byte background number and the selected-train byte make 15; these
  // zeros fill the chunk up to the 20 bytes summed below.
  b.zeros(5);
  // Train 1 (locomotive and one wagon) standing on the middle and left cells.
  b.raw("DYNA").u8(1).u8(1);
  b.u8(1).u16(128).u32(1000).u32(2000).u32(0).u32(3000);
  b.u16(40).u16(50).u16(320).u16(0).u16(60).u16(2).u16(0);  // speeds, conflict section
  b.u8(4).u8(0xFF).u16(0).u16(1);                           // expected detector and block, step, section
  b.u8(2).u8(0xFF).u8(3).u8(0).u16(0).u16(0);               // ahead, distances, waits
  b.u8(0).u8(1).u8(0).u8(0).u8(0xFF).u8(0).u8(0).u8(0);     // flags .. reversed
  // This closes the train record at 92 bytes, counted from the train number, and the vehicle
  // records follow without a gap.
  b.u16(20).u32(0).zeros(6).u16(1).u16(1).zeros(8).zeros(5).zeros(7).u8(1);  // minimum speed as the roster gives it
  // A vehicle record has 15 bytes, with the column at offset 8 and the sub-step at offset 13. The
  // locomotive comes first, on column 1, then the wagon on column 0.
  b.u16(16).u16(1).u16(0xFFFF).u16(0xFFFF).u8(1).u8(0).u8(2).u8(0).u8(0).u8(5).u8(1);
  b.u16(16).u16(1).u16(0xFFFF).u16(0xFFFF).u8(0).u8(0).u8(2).u8(0).u8(0).u8(5).u8(0xFF);
  b.raw("SYNC").u8(1);
  for (int label = 1; label <= 240; label++) {
    // Each label from 1 to 240 has a 16-byte record, used or not, so label n ends up at index n -
    // 1. Only label 2 is filled here; the other records carry label 0.
    if (label == 2)
      b.u8(2).u32(0x01020304).u16(9).u16(1).u16(300).u8(1).u8(0).u8(1).u8(0).u8(255);
    else
      b.u8(0).zeros(14).u8(255);
  }
  // The terms follow the chunks in order, so a field miscounted above is reported here and not as
  // a puzzling misread later. It is an EXPECT because a GoogleTest ASSERT returns without a value,
  // which a function returning a string does not allow.
  EXPECT_EQ(b.b.size(), 4 + 2 + trpa.size() + 2 + 3 * 29 + 3 + 4 + 2 + 34 + 4 + 1 + 1 + 5 + 2 + 2 * 26 + 8 + 4 + 7 +
                            4 + 7 + 4 + 20 + 4 + 2 + 92 + 2 * 15 + 4 + 1 + 240 * 16);
  return b.b;
}

struct LayoutFileFormat : LayoutFileTest {
  void SetUp() override {
    LayoutFileTest::SetUp();
    Roster("");
  }
  std::string Open(const std::string& body) {
    std::string path = Path("hand.dav");
    WriteBytes(path, PackedFile(body));
    EXPECT_EQ(ReadLayoutFileAt(path.c_str(), nullptr), LOAD_OK);
    return path;
  }
};

TEST_F(LayoutFileFormat, GridAndSectionsOfAHandBuiltFileReadFieldByField) {
  std::string path = Path("hand.dav");
  WriteBytes(path, PackedFile(HandBuiltBody(Trpa)));
  HANDLE f = OpenLayoutStream(path.c_str(), FALSE);
  for (int i = 0; i < 17; i++) StreamReadByte(f);
  // The version is a global, and this test calls ReadLayoutBody directly instead of going through
  // ReadLayoutFileAt, so it sets the version by hand. The loop before has already moved the stream
  // to the start of the body.
  LayoutReadVersion = LAYOUT_V18;
  ASSERT_EQ(ReadLayoutBody(f), 0);
  CloseLayoutStream(f);
  LayoutReadVersion = LAYOUT_V18;

  EXPECT_EQ(GridWidth, 3);
  EXPECT_EQ(GridHeight, 2);
  const LayoutCell& c = GridCell(1, 0);
  FileCell m = MiddleCell();
  EXPECT_EQ(c.elementType, m.type);
  EXPECT_EQ(c.polarity, m.polarity);
  EXPECT_EQ(c.reserved, m.reserved);
  EXPECT_EQ(c.label, m.label);
  EXPECT_EQ(c.gradeB, m.gradeB);
  EXPECT_EQ(c.labelX, m.labelX);
  EXPECT_EQ(c.labelY, m.labelY);
  EXPECT_EQ(c.labelRotation, m.labelRotation);
  EXPECT_EQ(c.sectionId, 1);
  EXPECT_EQ(c.gradeA, m.gradeA);
  EXPECT_EQ(c.shadeMark, m.shadeMark);
  EXPECT_EQ(c.address, m.address);
  EXPECT_EQ(c.secondAddress, m.secondAddress);
  EXPECT_EQ(c.commandLetter, 'B');
  EXPECT_EQ(c.controlFlags, m.controlFlags);
  EXPECT_EQ(c.relayState, m.relayState);
  EXPECT_EQ(c.elementKind, EK_TRACK);
  EXPECT_EQ(GridCell(0, 0).orientation, 2);
  EXPECT_EQ(GridCell(0, 1).elementType, 0);

  ASSERT_EQ(SectionCount, 1);
  const SectionRecord& s = SectionTable[0];
  EXPECT_EQ(s.sectionId, 1);
  EXPECT_EQ(s.cellCount, 3);
  EXPECT_EQ(s.length, 60);
  EXPECT_EQ(s.labelX, 0x0506);
  EXPECT_EQ(s.labelY, 0x0708);
  EXPECT_EQ(s.polStartY, 1);
  EXPECT_EQ(s.polStartSide, 3);
  EXPECT_EQ(s.label, 7);
  EXPECT_EQ(s.labelRotation, 2);
  EXPECT_EQ(s.maxSpeed10, 12);
  EXPECT_EQ(s.endAX, 2);
  EXPECT_EQ(s.endASide, 1);
  EXPECT_EQ(s.endBSide, 3);
  EXPECT_EQ(s.sectFlags, 0x02);
  // The last byte of SectionRest, 0xFF, read as a signed value.
  EXPECT_EQ(s.electricBlock, -1);

  // The configuration text became the working file from [PARAMETERS] on, and the roster was read from it.
  std::string work = ReadBytes(WorkIniPath);
  EXPECT_EQ(work.rfind("[PARAMETERS]", 0), 0u) << work;
  EXPECT_NE(work.find("SPEEDSCALEFACTOR=100\r\n"), std::string::npos);
  EXPECT_TRUE(TrainDefined(TrainTable[1]));
  EXPECT_EQ(TrainTable[1].carsBehind, 1);
  EXPECT_STREQ(LayoutDriverName, "kblk_32n.dll");
}

TEST_F(LayoutFileFormat, EveryChunkOfAHandBuiltFileReadIntoItsTable) {
  std::string path = Open(HandBuiltBody(Trpa));

  ItineraryRecord* r = ItineraryTable[3];
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ItineraryCount, 1);
  EXPECT_STREQ(r->name, "Loop");
  EXPECT_EQ(r->slot, 3);
  ASSERT_EQ(r->stepCount, 2);
  const ItineraryStep& s = r->steps[0];
  EXPECT_EQ(s.pauseMs, 1500u);
  EXPECT_EQ(s.nextStep, 1);
  EXPECT_EQ(s.waitSectionLabel, 5);
  EXPECT_EQ(s.waitEvent, -1);
  EXPECT_EQ(s.waitTrain, 2);
  EXPECT_EQ(s.reversing, 1);
  EXPECT_EQ(s.entrySide, 2);
  EXPECT_EQ(s.exitX, 2);
  EXPECT_EQ(s.switchState, 255);
  EXPECT_EQ(s.stopX, 1);
  EXPECT_EQ(s.spare08, 0xDEADBEEFu);
  EXPECT_EQ(s.spare1f, 7);
  EXPECT_EQ(r->steps[1].nextStep, ITI_NO_LINK);

  EXPECT_EQ(PowerSwitchX, 100);
  EXPECT_EQ(PowerSwitchY, 50);
  EXPECT_EQ(ThrottlePosTable[0].x, 10);
  EXPECT_EQ(ThrottlePosTable[0].y, 20);
  EXPECT_EQ(ThrottlePosTable[0].open, 1);
  EXPECT_EQ(PanelPosTable[63].x, -5);
  EXPECT_EQ(PanelPosTable[63].y, 7);

  EXPECT_FALSE(DesignMode);
  EXPECT_TRUE(DeviceEditMode);
  EXPECT_TRUE(GridShown);
  EXPECT_TRUE(PolaritySet);
  EXPECT_EQ(ReservedFlagA, 0xA5);
  EXPECT_TRUE(ControlPanelsShown);
  EXPECT_TRUE(SymbolPanelShown);
  EXPECT_EQ(ReservedFlagB, 0x5A);
  EXPECT_EQ(BackgroundId, 849);
  // The file holds one background number; reading puts it in both variables.
  EXPECT_EQ(PreviousBackgroundId, 849);
  EXPECT_EQ(SelectedTrain, 2);  // byte 0xFE: train 2, marker off
  EXPECT_FALSE(TrainMarkerShown);

  const TrainRecord& t = TrainTable[1];
  EXPECT_EQ(t.moveTime, 1000u);
  EXPECT_EQ(t.lastMoveTime, 2000u);
  EXPECT_EQ(t.waitUntil, 3000u);
  EXPECT_EQ(t.speed, 40);
  EXPECT_EQ(t.targetSpeed, 50);
  EXPECT_EQ(t.speedLimit, 320);
  EXPECT_EQ(t.effectiveLimit, 60);
  EXPECT_EQ(t.ramp, 2);
  EXPECT_EQ(t.expectedDetector, 4);
  EXPECT_EQ(t.expectedBlock, -1);
  EXPECT_EQ(t.sectionId, 1);
  EXPECT_EQ(t.detectorAhead, 2);
  EXPECT_EQ(t.detectorDistance, 3);
  EXPECT_EQ(t.placed, 1);
  EXPECT_EQ(t.itinerary, -1);
  EXPECT_EQ(t.lastSection, 1);
  EXPECT_EQ(t.tailSections[0], 1);
  const CarRecord& head = CarList[t.headCar];
  EXPECT_EQ(head.x, 1);
  EXPECT_EQ(head.entrySide, 2);
  EXPECT_EQ(head.subStep, 5);
  EXPECT_EQ(head.sectionId, 1);
  EXPECT_EQ(CarList[head.next].x, 0);

  const DetectorEntry& d = DetectorTable[1];
  EXPECT_EQ(d.label, 2);
  EXPECT_EQ(d.eventTime, 0x01020304u);
  EXPECT_EQ(d.number, 9);
  EXPECT_EQ(d.sectionId, 1);
  EXPECT_EQ(d.waitedMs, 300u);
  EXPECT_EQ(d.x, 1);
  EXPECT_EQ(d.active, 1);
  EXPECT_EQ(DetectorTable[0].label, 0);
  EXPECT_STREQ(LayoutPath, path.c_str());
  EXPECT_STREQ(LayoutFileName, "hand.dav");
}

TEST_F(LayoutFileFormat, WriterLaysTheSameBytesAsTheHandBuiltFile) {
  std::string body = HandBuiltBody(Trpa);
  // The rebuild after reading keeps the file's polarity bytes.
  SectionHooks.computePolarity = nullptr;
  Open(body);
  // Reading can widen the extent to the smallest view, so the file's own 3 by 2 is put back.
  // Otherwise the writer would add a zero byte for each extra empty cell.
  GridWidth = 3;
  GridHeight = 2;
  std::string out = Path("written.dav");
  ASSERT_EQ(WriteLayoutFileAt(out.c_str(), nullptr), 1);
  std::string written = UnpackedBody(ReadBytes(out));
  // The configuration text is the working file now; everything after it is the layout.
  std::string work = ReadBytes(WorkIniPath), text;
  for (size_t i = 0; i < work.size(); i++)
    if (!(work[i] == '\r' && i + 1 < work.size() && work[i + 1] == '\n')) text += work[i];
  ASSERT_EQ(written.compare(0, 4, "TRPA"), 0);
  EXPECT_EQ(written.substr(6, text.size()), text);
  // The two bodies hold configuration texts of different length, as the working file has lost the
  // [DLL] section. Each body therefore gets its own offset, and only what lies behind the text is
  // compared.
  size_t after = 6 + text.size(), handAfter = 6 + strlen(Trpa);
  ASSERT_EQ(written.size() - after, body.size() - handAfter);
  for (size_t i = 0; i < body.size() - handAfter; i++)
    ASSERT_EQ(BYTE(written[after + i]), BYTE(body[handAfter + i])) << "at body byte " << handAfter + i;
}

}  // namespace
