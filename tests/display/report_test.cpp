// The layout information report on a small layout whose tables are worked
// out by hand: the text, the window's list, appending, refreshing, copying.
#include "display/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/config.h"
#include "model/layout_file.h"
#include "model/layout_fixture.h"
#include "model/sections.h"
#include "resources/ids.h"
#include "test/test_dialogs.h"
#include "test/test_gdi.h"
#include "ui/startup.h"

namespace {

// The lines are held without line ends; Joined adds them. Index 0 to 2 is the heading and the
// tables start at index 3, which the width check and the list check count on. The numbers follow
// from FillLayout, so a change there must be carried into this table by hand.
const std::vector<std::string> kReport = {
    " Test.ktr",
    " ++++++++",
    " ",
    " |=============================================================================|",
    " |Sections: 2                                                                  |",
    " |-----------|----------|----------|----------|----------|----------|----------|",
    " | Position  |  Label   | Length   |Adjust. L.|  Speed   |End signal|  Block   |",
    " |-----------|----------|----------|----------|----------|----------|----------|",
    " | 2, 3  9, 3|     5    |     8    |    12    |    60    |   Yes    |    2     |",
    " |10, 3 10, 3|     -    |     1    |     1    |     -    |   No     |    -     |",
    " |=============================================================================|",
    " ",
    " |=============================================================================|",
    " |Signals: 2                                                                   |",
    " |-----------|----------|----------|----------|----------|----------|----------|",
    " | Position  |  Label   | Address  |BP Relays |Restrict. |Pulse Len.|  Block   |",
    " |-----------|----------|----------|----------|----------|----------|----------|",
    " |     4, 3  |    12    |     -    |   255    |   No     |   200 ms |    2     |",
    " |     7, 1  |     -    |   255    |     -    |   Yes    |   Perman.|          |",
    " |=============================================================================|",
    " ",
    " |=============================================================================|",
    " |Switches: 1                                                                  |",
    " |-----------|----------|----------|----------|----------|----------|----------|",
    " | Position  |  Label   | Address  |          |Restrict. |Pulse Len.|  Block   |",
    " |-----------|----------|----------|----------|----------|----------|----------|",
    " |     5, 3  |     -    |    10    |          |   No     |   800 ms |    -     |",
    " |=============================================================================|",
    " ",
    " |=============================================================================|",
    " |Level crossing: 1                                                            |",
    " |-----------|----------|----------|----------|----------|----------|----------|",
    " | Position  |          | Address  |          |          |Pulse Len.|  Block   |",
    " |-----------|----------|----------|----------|----------|----------|----------|",
    " |     6, 4  |          |    20    |          |          |   400 ms |    2     |",
    " |=============================================================================|",
    " ",
    " |=============================================================================|",
    " |Detectors: 2                                                                 |",
    " |-----------|----------|----------|----------|----------|----------|----------|",
    " | Position  |          |Identific.|          |          |          |  Block   |",
    " |-----------|----------|----------|----------|----------|----------|----------|",
    " |     8, 3  |          |     -    |          |          |          |    2     |",
    " |     8, 6  |          |     7    |          |          |          |          |",
    " |=============================================================================|",
    " ",
    " |=============================================================================|",
    " |Independant controls: 1                                                      |",
    " |-----------|----------|----------|----------|----------|----------|----------|",
    " | Position  |  Label   | Address  |          |          |Pulse Len.|          |",
    " |-----------|----------|----------|----------|----------|----------|----------|",
    " |    12, 0  |     3    |   300    |          |          |   Perman.|          |",
    " |=============================================================================|",
};

// Ends the last line with CR LF too, as the report does. With times = 2 it gives the text expected
// after a second report was appended to the first.
std::string Joined(const std::vector<std::string>& lines, int times = 1) {
  std::string s;
  for (int t = 0; t < times; ++t)
    for (auto& l : lines)
      s += l + "\r\n";
  return s;
}

// DevInfoText is a global memory handle, so it has to be locked to be read; a null handle reads as
// an empty report. The string ends at the first zero byte and its length must match
// DevInfoTextUsed, so that count leaves the terminator out.
std::string ReportText() {
  if (!DevInfoText)
    return "";
  std::string s(static_cast<const char*>(GlobalLock(DevInfoText)));
  GlobalUnlock(DevInfoText);
  EXPECT_EQ(s.size(), DevInfoTextUsed);
  return s;
}

// Overwrites just these fields and returns the cell by reference, so that a caller can set
// secondAddress or controlFlags on it afterwards.
LayoutCell& Device(int x, int y, BYTE kind, BYTE type, BYTE label, WORD address, BYTE letter, SHORT section) {
  LayoutCell& c = GridCell(x, y);
  c.elementKind = kind;
  c.elementType = type;
  c.label = label;
  c.address = address;
  c.commandLetter = letter;
  c.sectionId = section;
  return c;
}

// Sections are numbered from 1, the table from 0: section 3 lands in SectionTable[2]. SectionCount
// is left alone, so the caller has to set it.
SectionRecord& Section(int n, BYTE ax, BYTE ay, BYTE bx, BYTE by, WORD cells, WORD length, BYTE label) {
  SectionRecord& s = SectionTable[n - 1];
  s.endAX = ax;
  s.endAY = ay;
  s.endBX = bx;
  s.endBY = by;
  s.cellCount = cells;
  s.length = length;
  s.label = label;
  return s;
}

struct Report : LayoutFixture {
  void SetUp() override {
    LayoutFixture::SetUp();
    ResourceInstance = GetModuleHandleA(nullptr);
    // The report lives in globals that outlast a test, so they are reset before as well as after.
    ResetReportState();
    // The eight characters of the name match the eight plus signs under it in the expected
    // heading.
    snprintf(LayoutFileName, sizeof LayoutFileName, "%s", "Test.ktr");
  }
  void TearDown() override {
    // A test that stops at a failed assertion leaves the window open. It goes before the state is
    // reset, while its handle is still held.
    if (DevInfoWindow)
      DestroyWindow(DevInfoWindow);
    ResetReportState();
    LayoutFixture::TearDown();
  }
  // Every table: a one-cell ordinary section left out, the no-address and
  // no-block values, labels past the detectors' range, each pulse length.
  void FillLayout() {
    SectionCount = 3;
    // Prints as 2, 3 to 9, 3 with 8 cells, an adjusted length of 12 and label 5. Below, maxSpeed10
    // counts in tens, so 6 shows as 60, and sectFlags 1 shows as Yes under the end signal.
    SectionRecord& s1 = Section(1, 2, 3, 9, 3, 8, 12, 5);
    s1.maxSpeed10 = 6;
    s1.sectFlags = 1;
    s1.electricBlock = 2;
    s1.sectKind = 2;
    Section(2, 1, 1, 1, 1, 1, 1, 9).sectKind = 2;  // one cell, ordinary: not listed
    // Also one cell long, but with sectKind 0 it is listed, which makes two listed sections out of
    // three. Label 0, speed 31 and block -1 print as dashes.
    SectionRecord& s3 = Section(3, 10, 3, 10, 3, 1, 1, 0);
    s3.maxSpeed10 = 31;
    s3.electricBlock = -1;
    s3.sectKind = 0;
    // Address 65535 prints as a dash, while 255 is an ordinary address. Letter B gives 200 ms, as
    // D gives 400 and H gives 800 below; 0 and X print as permanent.
    LayoutCell& sig = Device(4, 3, EK_SIGNAL, ET_SIGNAL, 12, 65535, 'B', 1);
    sig.secondAddress = 255;
    sig.controlFlags = 3;
    LayoutCell& sig2 = Device(7, 1, EK_SIGNAL, ET_SIGNAL, 0, 255, 0, 0);
    sig2.secondAddress = 65535;
    // With flags 4 the restriction column says Yes; with 3 above and 7 below it says No. Section 0
    // leaves the block column blank, unlike section 3, whose block of -1 prints a dash.
    sig2.controlFlags = 4;
    Device(5, 3, EK_TURNOUT, ET_TURNOUT, 0, 10, 'H', 3).controlFlags = 7;
    Device(6, 4, EK_LEVEL_CROSSING, ET_LEVEL_CROSSING, 0, 20, 'D', 1);
    Device(8, 3, EK_DETECTOR, ET_DETECTOR, 200, 0, 0, 1);
    // Label 7 shows as the identifier, where 200 above shows a dash. Section 99 lies past
    // SectionCount, so the block stays blank.
    Device(8, 6, EK_DETECTOR, ET_DETECTOR, 7, 0, 0, 99);
    // The kind is EK_NONE, so it is the type that has to bring this cell into its table.
    Device(12, 0, EK_NONE, ET_INDEP_DEVICE, 3, 300, 'X', 0);
  }
};

TEST_F(Report, TablesOfEveryKind) {
  FillLayout();
  FillDevInfo();
  EXPECT_EQ(ReportText(), Joined(kReport));
  // Checks the hand-made table itself: a leading space, two outer bars and 77 characters between
  // them make 80. Separator lines hold one space and are skipped.
  for (size_t i = 3; i < kReport.size(); ++i)
    if (kReport[i].size() > 1) {
      EXPECT_EQ(kReport[i].size(), 80u) << i;
    }
}

TEST_F(Report, WithoutSectionsOnlyTheHeading) {
  FillLayout();
  // The devices are still in the grid, yet their tables go as well: with no sections the report
  // ends after the three heading lines.
  SectionCount = 0;
  FillDevInfo();
  EXPECT_EQ(ReportText(), " Test.ktr\r\n ++++++++\r\n \r\n");
}

TEST_F(Report, LongTextsRunPastTheTableAndLinesAreCut) {
  // A leading space and 254 of the 300 characters remain, 255 in all before the CR LF.
  AddDevInfoLine(std::string(300, 'x').c_str());
  EXPECT_EQ(ReportText(), " " + std::string(254, 'x') + "\r\n");
}

// Returns an empty string if the clipboard can't be opened or holds no text. The handle belongs to
// the clipboard, so it is unlocked but not freed, and the text is copied out before
// CloseClipboard.
std::string Clipboard() {
  std::string s;
  if (!OpenClipboard(nullptr))
    return s;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    s = static_cast<const char*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return s;
}

TEST_F(Report, TheWindowAppendsRefreshesCopiesAndCloses) {
  FillLayout();
  HINSTANCE self = GetModuleHandleA(nullptr);
  ShowGlobalInfo(self, nullptr);
  ASSERT_NE(DevInfoWindow, nullptr);
  char caption[64];
  GetWindowTextA(DevInfoWindow, caption, sizeof caption);
  EXPECT_STREQ(caption, "Information about the layout");
  auto count = [] { return int(SendMessageA(DevInfoList, LB_GETCOUNT, 0, 0)); };
  EXPECT_EQ(count(), int(kReport.size()));
  char line[300];
  // LB_GETTEXT takes no buffer size, so the buffer must exceed the longest row, here 80 characters
  // and the terminator. The list holds the row with its leading space and without CR LF.
  SendMessageA(DevInfoList, LB_GETTEXT, 4, reinterpret_cast<LPARAM>(line));
  EXPECT_EQ(line, kReport[4]);
  RECT wr;
  GetWindowRect(DevInfoWindow, &wr);
  // Paints at once, so that the picture read from the screen shows the filled list. The picture is
  // saved for viewing and not compared.
  UpdateWindow(DevInfoWindow);
  plat::test::save_screenshot(plat::test::crop(plat::test::read_screen(), wr), "report_window.bmp");
  // A second command appends; Refresh starts again.
  ShowGlobalInfo(self, nullptr);
  EXPECT_EQ(count(), 2 * int(kReport.size()));
  EXPECT_EQ(ReportText(), Joined(kReport, 2));
  // SendMessage returns after the command was handled, so the result can be checked straight away:
  // two reports give way to one.
  SendMessageA(DevInfoWindow, WM_COMMAND, CMD_REFRESH_DISPLAY, 0);
  EXPECT_EQ(count(), int(kReport.size()));
  EXPECT_EQ(ReportText(), Joined(kReport));
  SendMessageA(DevInfoWindow, WM_COMMAND, CMD_COPY_REPORT, 0);
  EXPECT_EQ(Clipboard(), Joined(kReport));
  // Closing must clear both handles; TearDown then finds no window to destroy.
  SendMessageA(DevInfoWindow, WM_COMMAND, CMD_EXIT, 0);
  EXPECT_EQ(DevInfoWindow, nullptr);
  EXPECT_EQ(DevInfoText, nullptr);
}

}  // namespace
