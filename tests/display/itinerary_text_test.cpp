// The itinerary text editor: the text of a record and its parse back, in English
// and French, the parser's refusals and bounds, and the editor window driven
// through its menu commands.
#include "display/itinerary_text.h"

#include <gtest/gtest.h>

#include <string>

#include "display/itinerary_fixture.h"
#include "model/layout_file.h"
#include "resources/ids.h"
#include "ui/command_ids.h"
#include "ui/commands.h"
#include "ui/menus.h"
#include "ui/power_switch.h"
#include "ui/startup.h"

namespace {

struct ItiText : ItineraryFixture {
  void SetUp() override {
    ItineraryFixture::SetUp();
    GridCell(5, 2).state = 1;  // the turnouts stand as the ring needs them
    GridCell(2, 2).state = 1;
    SectionTable[0].label = 12;
    MainLoop();
    ItineraryStep* s = ItiSteps(record);
    s[0].waitSectionLabel = 3;  // any train
    s[2].waitTrain = 4;
    s[2].waitSectionLabel = 2;
    s[2].waitEvent = 7;
    s[2].pauseMs = 10000;
    ASSERT_EQ(CheckItinerary(record, 1), 1);
    ShownItiNumber = 1;
  }
  void TearDown() override {
    FreeItiEditScratch();
    if (ResourceInstance != English) {
      FreeLibrary(ResourceInstance);
      ResourceInstance = English;
    }
    ItineraryFixture::TearDown();
  }
  HINSTANCE English = ResourceInstance;
  std::string Written(const ItineraryRecord* r) {
    static char text[ITI_TEXT_SIZE];
    return BuildItineraryText(r, text, sizeof text) > 0 ? text : "";
  }
  // The parse of a text as the editor reads it from the clipboard.
  int Parse(const std::string& text, ItineraryRecord* into) {
    char* folded = FoldItiText(text.c_str(), nullptr);
    const int result = ParseItineraryText(folded, into);
    delete[] folded;
    return result;
  }
  ItineraryRecord* scratch = AllocItiRecord(ITI_STEPS);
  ~ItiText() override { FreeItiRecord(scratch); }

  void ExpectSameSteps(const ItineraryRecord* a, const ItineraryRecord* b) {
    ASSERT_EQ(a->stepCount, b->stepCount);
    for (int i = 0; i < a->stepCount; ++i) {
      const ItineraryStep &x = ItiSteps(const_cast<ItineraryRecord*>(a))[i], &y = ItiSteps(const_cast<ItineraryRecord*>(b))[i];
      EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "step " << i;
    }
    EXPECT_EQ(a->totalCells, b->totalCells);
  }
  // Parsed, checked and compared with the record it was written from.
  void ExpectRoundTrip() {
    const std::string text = Written(record);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(Parse(text, scratch), 0) << text;
    ASSERT_EQ(CheckItinerary(scratch, 1), 1) << text;
    ExpectSameSteps(scratch, record);
    EXPECT_STREQ(ParsedItiName, "main");
  }
};

TEST_F(ItiText, ARecordIsWrittenOneLineAStepAndReadBackUnchanged) {
  EXPECT_EQ(Written(record),
            "Itinerary 1: Main\r\n"
            "-----------------\r\n"
            " 1) Section 12 ( 1, 2 ->  6, 2), waiting for any train on the section 3\r\n"
            " 2) switch( -- ) ( 5, 2)\r\n"
            " 3) Section ## ( 4, 2 ->  3, 2), waiting for train 4 on the section 2, waiting for external event 7,"
            " time pause of 10 secs\r\n"
            " 4) switch( -- ) ( 2, 2)\r\n"
            " 5) => Loop to 1\r\n");
  ExpectRoundTrip();
}

TEST_F(ItiText, ReversalsAndALoopOntoItselfRoundTrip) {
  ReleaseAllItineraries();
  Make(0, "Main");
  Section(1, false);
  Turnout(5, 2, 1);
  Section(4, true).reversing = 1;
  Turnout(5, 2, 1);
  LoopTo(0);
  ASSERT_EQ(CheckItinerary(record, 1), 1);
  const std::string text = Written(record);
  EXPECT_NE(text.find(" 3) Section ## ( 4, 2 ->  3, 2), Reversing\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 5) => Loop to 1, Reversing\r\n"), std::string::npos) << text;
  ExpectRoundTrip();

  // the last step looping onto itself: its line, then a loop line to it
  ReleaseAllItineraries();
  Make(0, "Main");
  Section(1, false);
  Turnout(5, 2, 1);
  Section(4, true).nextStep = 2;
  ASSERT_EQ(CheckItinerary(record, 1), 1);
  EXPECT_NE(Written(record).find(" 3) Section ## ( 4, 2 ->  3, 2)\r\n 4) => Loop to 3\r\n"), std::string::npos);
  ExpectRoundTrip();
}

TEST_F(ItiText, TheFrenchTextKeepsTheParsersWordsAndRoundTrips) {
  HINSTANCE french = LoadLibraryA("kolv_fra.dll");
  ASSERT_NE(french, nullptr);
  ResourceInstance = french;
  const std::string text = Written(record);
  EXPECT_EQ(text.substr(0, 18), "Itin\xE9raire 1: Main");
  EXPECT_NE(text.find("attente d'un train quelconque sur la section 3"), std::string::npos) << text;
  EXPECT_NE(text.find("attente de l'\xE9v\xE9nement externe 7"), std::string::npos) << text;
  EXPECT_NE(text.find("=> Boucle vers 1"), std::string::npos) << text;
  ExpectRoundTrip();
}

TEST_F(ItiText, TheParserRefusesWhatItCannotRead) {
  const std::string head = "Itinerary 1: Main\r\n-----\r\n";
  const std::string steps = " 1) Section 12 ( 1, 2 ->  6, 2)\r\n 2) switch( -- ) ( 5, 2)\r\n 3) Section ## ( 4, 2 ->  3, 2)\r\n";
  const std::string turnout = " 4) switch( -- ) ( 2, 2)\r\n";
  struct Case {
    const char* what;
    std::string text;
    int result;
  } cases[] = {
      {"another itinerary's number", "Itinerary 2: Main\r\n" + steps + turnout + " 5) => Loop to 1\r\n", -1},
      {"no number in the header", "Itinerary\r\n 1) Section", -1},
      {"a loop beyond its own line", head + steps + turnout + " 5) => Loop to 5\r\n", 5},
      {"a loop to a later step", head + steps + turnout + " 5) => Loop to 9\r\n", 5},
      {"a loop line without a target", head + steps + turnout + " 5) => Loop to\r\n", 5},
      {"no loop line", head + steps + turnout, 5},
      {"an unknown word", head + " 1) Bogus ( 1, 2 ->  6, 2)\r\n", 1},
      {"cells of no section", head + " 1) Section 12 ( 1, 2 ->  3, 2)\r\n", 1},
      {"a cell off the grid", head + " 1) Section 12 ( 90, 2 ->  6, 2)\r\n", 1},
      {"a switch off the grid", head + " 1) Section 12 ( 1, 2 ->  6, 2)\r\n 2) switch( -- ) ( 500, 3)\r\n", 2},
      {"a cell of one number", head + " 1) Section 12 ( 1\r\n", 1},
      {"a line of 256 characters", head + steps + " 4) switch ( 2, 2)" + std::string(240, ' ') + "\r\n", 4},
      {"a single character ends the text", head + steps + turnout + "x\r\n 5) => Loop to 1\r\n", 5},
      {"remarks are passed over", head + "remark\r\n" + steps + "  another one\r\n" + turnout + " 5) => Loop to 1\r\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text, scratch), c.result) << c.what;
}

TEST_F(ItiText, LoopLinesSwitchLinesAndTheStepBound) {
  const std::string head = "Itinerary 1: Main\r\n";
  // a loop line numbered 4 to 3 after step 3: step 3 loops onto itself, 3 steps
  ASSERT_EQ(Parse(head + " 1) Section 12 ( 1, 2 -> 6, 2)\r\n 2) switch ( 5, 2)\r\n 3) Section ## ( 4, 2 -> 3, 2)\r\n"
                         " 4) => Loop to 3, reversing\r\n", scratch), 0);
  EXPECT_EQ(scratch->stepCount, 3);
  EXPECT_EQ(ItiSteps(scratch)[2].nextStep, 2);
  EXPECT_EQ(ItiSteps(scratch)[2].reversing, 1);
  // a switch takes the turnout's present position, whatever is written; a
  // single-cell step carries no wait, pause nor reversal
  GridCell(5, 2).state = 2;
  ASSERT_EQ(Parse(head + " 1) Section 12 ( 1, 2 -> 6, 2)\r\n 2) switch( -- ) ( 5, 2), time pause of 9 secs, reversing\r\n"
                         " 3) => Loop to 1\r\n", scratch), 0);
  EXPECT_EQ(ItiSteps(scratch)[1].switchState, 2);
  EXPECT_EQ(ItiSteps(scratch)[1].pauseMs, 0u);
  EXPECT_EQ(ItiSteps(scratch)[1].reversing, 0);
  EXPECT_EQ(ItiSteps(scratch)[1].sectionId, 5);
  // more steps than a record holds: refused at the first that does not fit
  std::string many = head;
  for (int i = 1; i <= 1100; ++i) many += std::to_string(i) + ") switch ( 5, 2)\r\n";
  EXPECT_EQ(Parse(many + "1101) => Loop to 1\r\n", scratch), ITI_STEPS + 1);
  // a name longer than the buffer is cut
  EXPECT_EQ(Parse("Itinerary 1: " + std::string(400, 'n') + "\r\n 1) Section 12 ( 1, 2 -> 6, 2)\r\n", scratch), 2);
  EXPECT_EQ(std::strlen(ParsedItiName), sizeof ParsedItiName - 1);
}

TEST_F(ItiText, CellsAreTwoNumbersOnOneLine) {
  struct Case {
    const char* text;
    LONG result;
  } cases[] = {
      {"3, 4", 3 << 16 | 4}, {"( 12,  7 -> 1, 1)", 12 << 16 | 7}, {"x3y4", 3 << 16 | 4},
      {"3\n4", -1},          {"", -1},                            {"7", -1},
      {"123456789, 2", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseXY(c.text), c.result) << c.text;
  EXPECT_EQ(ParseXY((std::string(256, ' ') + "1, 2").c_str()), 1 << 16 | 2);
  EXPECT_EQ(ParseXY((std::string(257, ' ') + "1, 2").c_str()), -1);
}

int PowerOffs = 0;
LRESULT CALLBACK PowerSwitchProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && LOWORD(wp) == CMD_POWER_OFF) ++PowerOffs;
  return DefWindowProcA(hwnd, msg, wp, lp);
}

std::string EditorText() {
  char text[4096] = "";
  GetWindowTextA(ItiEditControl, text, sizeof text);
  return text;
}

TEST_F(ItiText, TheEditorSwitchesThePowerOffSavesAnEditAndRefusesABadLine) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PowerSwitchProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "ItiTestPowerSwitch";
  RegisterClassA(&wc);
  PowerSwitchWindow = CreateWindowExA(0, "ItiTestPowerSwitch", "", WS_CHILD, 0, 0, 10, 10, window, nullptr, nullptr, nullptr);
  PowerOffs = 0;
  // the edit command of the itinerary's menu item
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, CMD_EDIT_ITI, " 1 (&Main)");
  SetMenu(window, menu);
  ASSERT_TRUE(OnEditItineraryCommand(window, CMD_EDIT_ITI));
  ASSERT_NE(ItiEditWindow, nullptr);
  EXPECT_EQ(PowerOffs, 1);
  EXPECT_FALSE(IsWindowEnabled(window)) << "the main window takes no input while the editor is open";
  EXPECT_EQ(CurrentIti, 0);
  const std::string written = Written(record);
  EXPECT_EQ(EditorText(), written);
  plat::test::pump();
  SavePicture(plat::test::read_window(ItiEditWindow, false), "itinerary_editor");

  // an edited text is stored and written again from the record
  std::string edited = written;
  edited.replace(edited.find("section 3\r\n"), 11, "section 3, time pause of 20 secs\r\n");
  SetWindowTextA(ItiEditControl, edited.c_str());
  ItiEditCommand(ItiEditWindow, CMD_ITIEDIT_SAVE);
  EXPECT_EQ(ItiSteps(record)[0].pauseMs, 20000u);
  EXPECT_STREQ(record->name, "main");
  EXPECT_EQ(record->slot, 0);
  EXPECT_EQ(record->valid, 1);
  EXPECT_EQ(EditorText(), Written(record));

  // a bad line: the box names its step, OK returns to the text as edited, the record stays
  const ItineraryRecord kept = *record;
  std::string bad = Written(record);
  bad.replace(bad.find("switch( -- ) ( 5, 2)"), 20, "switch( -- ) ( 9, 9)");
  SetWindowTextA(ItiEditControl, bad.c_str());
  const size_t before = plat::test::message_boxes().size();
  plat::test::queue_message_box_answers({IDOK});
  ItiEditCommand(ItiEditWindow, CMD_ITIEDIT_SAVE);
  auto boxes = plat::test::message_boxes();
  ASSERT_EQ(boxes.size(), before + 1);
  EXPECT_EQ(boxes.back().text, "Error at element or section 2");
  EXPECT_EQ(boxes.back().caption, "Itinerary Edit");
  EXPECT_EQ(EditorText(), bad);
  EXPECT_EQ(std::memcmp(record, &kept, sizeof kept), 0);

  // closing a changed text offers to save; No leaves the record and gives the main window back
  plat::test::queue_message_box_answers({IDNO});
  SendMessageA(ItiEditWindow, WM_CLOSE, 0, 0);
  boxes = plat::test::message_boxes();
  ASSERT_EQ(boxes.size(), before + 2);
  EXPECT_EQ(boxes.back().text, "Do you want to save Itinerary ?");
  EXPECT_EQ(ItiEditWindow, nullptr);
  EXPECT_TRUE(IsWindowEnabled(window));
  EXPECT_EQ(std::memcmp(record, &kept, sizeof kept), 0);

  // an unchanged text closes without a question
  ASSERT_TRUE(OnEditItineraryCommand(window, CMD_EDIT_ITI));
  ASSERT_TRUE(OnEditItineraryCommand(window, CMD_EDIT_ITI)) << "again, with the editor open";
  EXPECT_EQ(EditorText(), Written(record));
  SendMessageA(ItiEditWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(plat::test::message_boxes().size(), before + 2);
  EXPECT_EQ(ItiEditWindow, nullptr);
  DestroyWindow(PowerSwitchWindow);
  PowerSwitchWindow = nullptr;
  SetMenu(window, nullptr);
  DestroyMenu(menu);
}

}  // namespace
