// Message boxes, hints, help, the helpers and the developer trace.
#include "ui/messages.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "display/itineraries.h"
#include "engine/trains.h"
#include "model/config.h"
#include "model/tables.h"
#include "resources/ids.h"
#include "test/testapi.h"
#include "ui/startup.h"
#include "window_fixture.h"

namespace {

namespace fs = std::filesystem;
using plat::test::MessageBoxShown;

// String 148 of the program's resources.
constexpr UINT kSomeText = 148;
// The checks of the hint window also work out its expected width from the length of this text.
constexpr char kSomeTextEn[] = "Cannot refresh KOLVANE.INI file";

// Gives each test a main window on the test's own thread and the program's English texts. Boxes
// are recorded by the test platform, so a test must take or clear its own before it counts the
// next ones.
class MessagesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The texts are loaded from this module. A test that points it at a language library must set
    // it back before freeing the library.
    ResourceInstance = GetModuleHandleA(nullptr);
    MainWindow = uitest::MakeMainWindow();
    ASSERT_TRUE(MainWindow);
    PopWinSetOwner(MainWindow);
    plat::test::clear_message_boxes();
  }
  void TearDown() override {
    plat::test::clear_message_boxes();
    // The windows go before the global is cleared, since a window may still look at it while it is
    // destroyed.
    uitest::DestroyThreadWindows();
    MainWindow = nullptr;
  }
  // Runs show with the boxes answered by answer; the one box it showed.
  MessageBoxShown ShowOne(const std::function<void()>& show, int answer = IDOK) {
    // Queued before show runs: the box is modal, so show returns only once there is an answer.
    plat::test::queue_message_box_answers({answer});
    show();
    auto boxes = plat::test::message_boxes();
    EXPECT_EQ(boxes.size(), 1u);
    plat::test::clear_message_boxes();
    // A missing box has already failed the count above; an empty one is returned so that the
    // caller's checks can go on without reading past the list.
    return boxes.empty() ? MessageBoxShown{} : boxes.back();
  }
};

TEST_F(MessagesTest, EachCaptionFunctionShowsItsCaptionTextAndStyle) {
  const UINT excl = MB_OK | MB_ICONEXCLAMATION;
  struct Case {
    const char* name;
    std::function<void()> show;
    const char* caption;
    UINT type;
  };
  // Each row calls one function with the same text, so caption and style are all that tell the
  // boxes apart. The file access row passes no file name, which leaves the text as it is in the
  // resources.
  const Case cases[] = {
      {"Fatal", [] { MsgBoxFatal(kSomeText); }, "Fatal Error", MB_OK | MB_ICONHAND},
      {"Memory", [] { MsgBoxMemory(kSomeText); }, "Memory Allocation Error", MB_OK | MB_ICONHAND},
      {"Drawing", [] { MsgBoxDrawing(kSomeText); }, "Drawing Error", excl},
      {"Window", [] { MsgBoxWindow(kSomeText); }, "Window Creation Error", excl},
      {"Clipboard", [] { MsgBoxClipboard(kSomeText); }, "Clipboard Error", excl},
      {"Object", [] { MsgBoxObject(kSomeText); }, "Object Creation Error", excl},
      {"FileAccess", [] { MsgBoxFileAccess(kSomeText, nullptr); }, "File Access Error", excl},
      {"Print", [] { MsgBoxPrint(kSomeText); }, "Print Error", excl},
      {"Resource", [] { MsgBoxResource(kSomeText); }, "Ressource Error", excl},
      {"TooMuch", [] { MsgBoxTooMuch(kSomeText); }, "Too Much !", excl},
      {"Sorry", [] { MsgBoxSorry(kSomeText); }, "Sorry", excl},
      {"Warning", [] { MsgBoxWarning(kSomeText); }, "Warning", excl},
      {"YesNo", [] { MsgBoxYesNo(kSomeText); }, "Kolvane", MB_YESNO | MB_ICONQUESTION},
  };
  for (const Case& c : cases) {
    // The question box has no OK button, so it gets an answer it can give.
    MessageBoxShown box = ShowOne(c.show, c.type == (MB_YESNO | MB_ICONQUESTION) ? IDYES : IDOK);
    EXPECT_EQ(box.caption, c.caption) << c.name;
    EXPECT_EQ(box.text, kSomeTextEn) << c.name;
    EXPECT_EQ(box.type, c.type) << c.name;
    EXPECT_EQ(box.owner, MainWindow) << c.name;
  }
}

TEST_F(MessagesTest, AnswersComeBackAndAMissingTextIsEmpty) {
  int result = 0;
  // No comes first and Yes second, so a result that is fixed or left over from the call before
  // fails one of the two.
  ShowOne([&] { result = MsgBoxYesNo(kSomeText); }, IDNO);
  EXPECT_EQ(result, IDNO);
  ShowOne([&] { result = MsgBoxYesNo(kSomeText); }, IDYES);
  EXPECT_EQ(result, IDYES);
  ShowOne([&] { result = MsgBoxSorry(kSomeText); });
  EXPECT_EQ(result, IDOK);
  // There is no string with this number: the box still comes up, with its own caption and no text.
  MessageBoxShown box = ShowOne([] { MsgBoxWarning(9999); });
  EXPECT_EQ(box.text, "");
  EXPECT_EQ(box.caption, "Warning");
}

TEST_F(MessagesTest, FormattedTexts) {
  MessageBoxShown box = ShowOne([] { MsgBoxPrintf("%d trains on %s", 3, "the layout"); });
  EXPECT_EQ(box.text, "3 trains on the layout");
  EXPECT_EQ(box.caption, "Kolvane");
  // The formatted box is also task modal, unlike the boxes with a caption of their own.
  EXPECT_EQ(box.type, UINT(MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL));

  box = ShowOne([] { MsgBoxFileAccess(IDS_HELP_NOT_FOUND, "C:\\kolvane\\x.chm"); });
  EXPECT_EQ(box.text, "The help file C:\\kolvane\\x.chm could not be found");
  // Without a file name the text is not formatted, so the "%s" stays visible.
  box = ShowOne([] { MsgBoxFileAccess(IDS_HELP_NOT_FOUND, nullptr); });
  EXPECT_EQ(box.text, "The help file %s could not be found");
  // A path longer than any path is cut, never overrun.
  std::string huge(3000, 'p');
  box = ShowOne([&] { MsgBoxFileAccess(IDS_HELP_NOT_FOUND, huge.c_str()); });
  // The sentence without its "%s" keeps both spaces around the gap, and 511 of the 3000 letters
  // fill it. With the closing zero that makes 512.
  EXPECT_EQ(box.text.size(), strlen("The help file  could not be found") + 511);

  box = ShowOne([] { MsgBoxSorryText(kSomeText, "now"); });
  EXPECT_EQ(box.text, std::string(kSomeTextEn) + " now");
  EXPECT_EQ(box.caption, "Sorry");
  // With text number 0 there is no sentence in front, and so no joining space either.
  box = ShowOne([] { MsgBoxSorryText(0, "alone"); });
  EXPECT_EQ(box.text, "alone");
}

TEST_F(MessagesTest, ElementErrorTexts) {
  // A second window, so that the check on the owner shows that the argument is used and not
  // MainWindow.
  HWND owner = uitest::MakeMainWindow(300, 300, 200, 150);
  struct Case {
    int element, item;
    const char* text;
    UINT type;
  };
  const UINT okCancel = MB_OKCANCEL | MB_ICONEXCLAMATION;
  const Case cases[] = {
      {32000, 0, "The itinerary must be at least 2 section long!", MB_OK | MB_ICONEXCLAMATION},
      {5, 5, "Error at element or section 5", okCancel},
      {5, 0, "Error at element or section 5", okCancel},
      {5, 7, "Error at element or section 5, (item 7)", okCancel},
      {0, 0, "Error at element or section 0", okCancel},
      {-1, 3, "??", okCancel},
  };
  for (const Case& c : cases) {
    int result = 0;
    MessageBoxShown box =
        ShowOne([&] { result = MsgBoxElementError(owner, IDS_CAP_WARNING, c.element, c.item); }, IDCANCEL);
    EXPECT_EQ(box.text, c.text) << c.element << "/" << c.item;
    EXPECT_EQ(box.caption, "Warning");
    EXPECT_EQ(box.type, c.type) << c.element;
    EXPECT_EQ(box.owner, owner);
    // A box with OK only answers its default button.
    EXPECT_EQ(result, c.type == okCancel ? IDCANCEL : IDOK) << c.element;
  }
}

TEST_F(MessagesTest, TrainOffItineraryNamesTheTrainAndTheItineraryFromTheSecondOn) {
  // The tables must exist before the train and the itinerary below are filled in.
  ASSERT_TRUE(AllocGlobalTables());
  strcpy(TrainTable[3].name, "BR 01");
  ItineraryTable[3] = AllocItiRecord(4);
  ASSERT_TRUE(ItineraryTable[3]);
  strcpy(ItineraryTable[3]->name, "Loop");
  const std::string sentence = "The train 3 'BR 01' is no more on its itinerary";

  MessageBoxShown box = ShowOne([] { MsgBoxTrainOffIti(3, 0); });
  EXPECT_EQ(box.text, sentence);
  EXPECT_EQ(box.caption, sentence);
  // The index counts from 0 and the text from 1, so slot 3 is shown as 4. Index 0 above names no
  // itinerary at all, and the caption leaves it out in each case.
  box = ShowOne([] { MsgBoxTrainOffIti(3, 3); });
  EXPECT_EQ(box.text, sentence + " 4 'Loop'");
  EXPECT_EQ(box.caption, sentence);
  // An empty slot shows an empty name.
  box = ShowOne([] { MsgBoxTrainOffIti(3, 5); });
  EXPECT_EQ(box.text, sentence + " 6 ''");
  // The tables are global, so they are given back here and not left to the next test.
  FreeGlobalTables();
}

TEST_F(MessagesTest, FrenchLibraryGivesTheSameBoxesInFrench) {
  HMODULE french = LoadLibraryA("kolv_fra.dll");
  ASSERT_TRUE(french);
  ResourceInstance = french;
  MessageBoxShown box = ShowOne([] { MsgBoxSorry(kSomeText); });
  // The library's texts are in Windows-1252, where E9 is an e with an acute accent. Some literals
  // below are split because a letter such as "c" after a hex escape would be read as one more
  // digit of it.
  EXPECT_EQ(box.caption, "D\xe9sol\xe9");
  EXPECT_EQ(box.text, "Impossible de rafra\xee" "chir le fichier KOLVANE.INI");
  box = ShowOne([] { MsgBoxElementError(MainWindow, IDS_CAP_FATAL, 4, 9); });
  EXPECT_EQ(box.text, "Erreur \xe0 l'\xe9l\xe9" "ment ou \xe0 la section 4, (item 9)");
  // Set back before the library is freed; the teardown and later tests would otherwise use a
  // module that is gone.
  ResourceInstance = GetModuleHandleA(nullptr);
  FreeLibrary(french);
}

// ---- Hints ----

class HintTest : public MessagesTest {
 protected:
  void SetUp() override {
    MessagesTest::SetUp();
    // A clock that stands still lets the expiry be checked to the millisecond: 7000000 plus 3000
    // for a timed hint.
    plat::test::clock_manual(7000000);
    Parameters.Hint = 1;
  }
  void TearDown() override {
    // One call closes one hint, the persistent one first, so two calls clear whichever a test has
    // left open.
    CloseHints();
    CloseHints();
    Parameters.Hint = 0;
    plat::test::clock_real();
    MessagesTest::TearDown();
  }
};

TEST_F(HintTest, HintSitsAtTheRightEndOfTheMenuBarInItsColours) {
  ShowHint(kSomeText);
  HWND hint = PersistentHintWindow;
  ASSERT_TRUE(hint);
  EXPECT_EQ(PersistentHintId, kSomeText);
  // An expiry of 0 means that the hint stays until it is closed or replaced.
  EXPECT_EQ(HintExpiry.load(), 0u);
  RECT main{}, r{};
  GetWindowRect(MainWindow, &main);
  GetWindowRect(hint, &r);
  // Seven pixels a letter and 12 for the margins: the 31 letters give 229. The height is 14 for
  // the letters and 2 for the outline.
  const int w = int(strlen(kSomeTextEn)) * 7 + 12, h = 14 + 2;
  EXPECT_EQ(r.right - r.left, w);
  EXPECT_EQ(r.bottom - r.top, h);
  EXPECT_EQ(r.left, main.right - w - 6);
  // Centred on the menu bar: half the bar's height down from its top, then half the hint's height,
  // 8, back up.
  EXPECT_EQ(r.top, main.top + GetSystemMetrics(SM_CYCAPTION) + 2 + GetSystemMetrics(SM_CYMENU) / 2 - h / 2);
  EXPECT_TRUE(GetWindowLongA(hint, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(IsWindowVisible(hint));
  // Showing the hint must not take the activation from the main window, or the keys would stop
  // reaching it.
  EXPECT_EQ(GetActiveWindow(), MainWindow);

  // Still drawn once the queue has run: yellow inside a black outline,
  // black letters.
  plat::test::pump();
  plat::test::Pixels px = plat::test::read_window(hint, false);
  EXPECT_EQ(px.at(3, h / 2), RGB(255, 255, 0));
  EXPECT_EQ(px.at(w / 2, 1), RGB(0, 0, 0));
  // With 229 by 16 pixels this asks for more than 1221 yellow ones, which leaves room for the
  // letters and the outline.
  EXPECT_GT(plat::test::count_color(px, RGB(255, 255, 0)), w * h / 3);
  // The rectangle keeps clear of the outline, so the black pixels counted in it belong to the
  // letters.
  RECT letters{6, 3, w - 6, h - 3};
  EXPECT_GT(plat::test::count_color(px, RGB(0, 0, 0), &letters), 10);
}

TEST_F(HintTest, EitherHintClosesBothAndCloseHintsTakesThePersistentOneFirst) {
  ShowHint(kSomeText);
  HWND persistent = PersistentHintWindow;
  ShowTimedHint(kSomeText);
  // The old handle is tested, not just the global, to show that the window itself was destroyed.
  EXPECT_FALSE(IsWindow(persistent));
  EXPECT_EQ(PersistentHintId, 0u);
  HWND timed = TimedHintWindow;
  ASSERT_TRUE(timed);
  EXPECT_EQ(HintExpiry.load(), 7000000u + 3000);
  plat::test::pump();
  EXPECT_EQ(plat::test::read_window(timed).at(3, 8), RGB(0x8C, 0x00, 0xA0));

  // A persistent hint after a timed one has no expiry left over.
  ShowHint(kSomeText);
  EXPECT_FALSE(IsWindow(timed));
  EXPECT_EQ(HintExpiry.load(), 0u);
  // The hint was made anew, so its handle has to be read again.
  persistent = PersistentHintWindow;
  CloseHints();
  EXPECT_FALSE(IsWindow(persistent));
  EXPECT_EQ(PersistentHintId, 0u);

  ShowTimedHint(kSomeText);
  timed = TimedHintWindow;
  CloseHints();
  EXPECT_FALSE(IsWindow(timed));
  EXPECT_EQ(TimedHintWindow.load(), nullptr);
}

TEST_F(HintTest, HintsDoNothingWhileTheParameterIsOff) {
  ShowHint(kSomeText);
  HWND shown = PersistentHintWindow;
  Parameters.Hint = 0;
  // A different text number, so that a hint replaced by mistake would show up in PersistentHintId.
  ShowHint(kSomeText + 1);
  ShowTimedHint(kSomeText + 1);
  EXPECT_EQ(PersistentHintWindow.load(), shown);
  EXPECT_TRUE(IsWindow(shown));
  EXPECT_EQ(PersistentHintId, kSomeText);
  EXPECT_EQ(TimedHintWindow.load(), nullptr);
  EXPECT_EQ(HintExpiry.load(), 0u);
}

TEST_F(HintTest, TimerThreadClosesTheTimedHint) {
  ShowTimedHint(kSomeText);
  HWND timed = TimedHintWindow;
  std::thread tick([] { CloseHints(); });
  // The close is carried out on this thread, which owns the hint.
  while (IsWindow(timed)) plat::test::pump();
  tick.join();
  EXPECT_EQ(TimedHintWindow.load(), nullptr);
}

// ---- Help ----

TEST(Help, ContextMapBoundaries) {
  // The numbers sit at the edges of the ranges: 329 has no topic, 330 and 410 share 450, 411 has
  // its own and 412 has none again. -1 means that there is no help for the command.
  const std::pair<int, int> cases[] = {
      {329, -1},   {330, 450},  {409, 450},  {410, 450},  {411, 451},  {412, -1},   {420, 506},  {499, 506},
      {589, 509},  {679, 510},  {779, 511},  {1100, 215}, {1180, 215}, {1181, -1},  {1280, 215}, {1281, -1},
      {1080, 217}, {1300, 570}, {1301, -1},  {812, 151},  {814, 153},  {820, 150},  {852, -1},   {914, 400},
      {917, 403},  {920, 406},  {921, -1},   {829, 207},  {818, 208},  {854, 209},  {856, 210},  {843, 221},
      {851, 221},  {824, 224},  {825, 223},  {902, -1},   {903, 100},  {981, 551},  {953, 580},  {231, 161},
  };
  for (auto [id, context] : cases) EXPECT_EQ(HelpContextMap(id), context) << id;
}

TEST(Help, ContextHelpWithoutAViewerAnswersAndClearsTheCursorModeOnlyOnSuccess) {
  HelpCursorMode = 1;
  // A command without a topic, and below it a zero as last argument, both give 0 and leave the
  // cursor mode set; 1300 with 1 gives 1 and ends it.
  EXPECT_EQ(ShowContextHelp(nullptr, 1301, 1), 0);
  EXPECT_EQ(ShowContextHelp(nullptr, 1300, 0), 0);
  EXPECT_EQ(HelpCursorMode, 1);
  EXPECT_EQ(ShowContextHelp(nullptr, 1300, 1), 1);
  EXPECT_EQ(HelpCursorMode, 0);
  EXPECT_EQ(CallHtmlHelp(nullptr, "x.chm", HH_DISPLAY_TOC, 0), nullptr);
}

TEST(Help, HelpFileIsLookedForBesideTheLanguageLibraryThenInHlpFoldersAbove) {
  // The process number keeps test programs that run at the same time out of each other's folder.
  fs::path root = fs::temp_directory_path() / ("kolv_help_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::path lib = root / "a" / "b" / "kolv_fra.so";
  fs::create_directories(lib.parent_path());
  // The search starts from the folder of the loaded library, so a copy two levels deep gives it
  // folders above that the test controls.
  fs::copy_file(fs::path(KOLV_BINARY_DIR) / "bin" / "kolv_fra.so", lib);
  HMODULE french = LoadLibraryA(lib.c_str());
  ASSERT_TRUE(french);
  ResourceInstance = french;
  LanguageCode = 12;
  // The path as the program writes it, with either separator.
  auto posix = [](const char* p) {
    std::string s(p);
    for (char& c : s)
      if (c == '\\') c = '/';
    return fs::path(s);
  };
  auto touch = [](const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  };

  char path[512];
  char* tail = FindHelpFile(path);
  // When nothing is found the path is empty, but the name looked for still comes back.
  EXPECT_STREQ(path, "");
  EXPECT_STREQ(tail, "Hlp\\fr\\kolvanef.chm");

  // The files are added from the farthest place to the nearest and none is removed, so each later
  // search also proves that the nearer one wins.
  touch(root / "Hlp" / "fr" / "kolvanef.chm");  // two folders up
  tail = FindHelpFile(path);
  // Compared as files and not as text, because the path may mix separators and go through parent
  // folders.
  EXPECT_TRUE(fs::equivalent(posix(path), root / "Hlp" / "fr" / "kolvanef.chm")) << path;
  EXPECT_STREQ(tail, "Hlp\\fr\\kolvanef.chm");

  touch(root / "a" / "Hlp" / "fr" / "kolvanef.chm");  // one folder up
  FindHelpFile(path);
  EXPECT_TRUE(fs::equivalent(posix(path), root / "a" / "Hlp" / "fr" / "kolvanef.chm")) << path;

  touch(root / "a" / "b" / "kolvanef.chm");  // beside the library
  tail = FindHelpFile(path);
  EXPECT_TRUE(fs::equivalent(posix(path), root / "a" / "b" / "kolvanef.chm")) << path;
  // Beside the library the file lies without a language folder, so the tail is the bare name.
  EXPECT_STREQ(tail, "kolvanef.chm");

  // Other languages look for their own names.
  LanguageCode = 9;
  // The French files are still there; finding nothing shows that the language decides the name.
  tail = FindHelpFile(path);
  EXPECT_STREQ(path, "");
  EXPECT_STREQ(tail, "Hlp\\en\\kolvanee.chm");

  LanguageCode = 9;
  // Set back before the library is freed, since this test has no fixture to do it.
  ResourceInstance = GetModuleHandleA(nullptr);
  FreeLibrary(french);
  fs::remove_all(root);
}

// ---- Helpers ----

TEST_F(MessagesTest, WaitPumpingDispatchesAPostedMessageAndKeepsAQuit) {
  // Static because the window procedure below cannot capture, and cleared by hand because it keeps
  // its value if the test runs again in the same process.
  static int seen = 0;
  seen = 0;
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_APP + 7) seen = static_cast<int>(w);
    return DefWindowProcA(h, m, w, l);
  };
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "WaitPumpingTest";
  RegisterClassA(&wc);
  HWND target = CreateWindowExA(0, "WaitPumpingTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(target);
  PostMessageA(target, WM_APP + 7, 42, 0);
  WaitPumping(30);
  EXPECT_EQ(seen, 42);

  // The quit is already waiting when the long wait begins, so the wait has to end at once. The
  // limit of 30000 ms is generous, for slow machines, and still half of what was asked for.
  PostQuitMessage(3);
  const DWORD before = timeGetTime();
  WaitPumping(60000);
  EXPECT_LT(timeGetTime() - before, 30000u);
  MSG msg;
  // The quit must be back in the queue with its exit code, or the program's main loop would never
  // see it and go on running.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  DestroyWindow(target);
}

TEST(FoldAccent, SmallAccentedLettersFoldAndEverythingElseStays) {
  // Windows-1252 224..255: àáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ
  const char folded[] = "aaa\xe3" "a\xe5\xe6\xe7" "eeeeiiii\xf0\xf1" "ooo\xf5" "o\xf7\xf8" "uuuuy\xfey";
  // Position c - 224 holds the expected letter: 233 is at 9, an "e", while 227 is at 3 and stays
  // itself.
  for (int c = 224; c <= 255; ++c)
    EXPECT_EQ(FoldAccent(static_cast<BYTE>(c)), static_cast<BYTE>(folded[c - 224])) << c;
  // Capitals, ASCII and the rest of the upper half are left alone.
  for (int c = 0; c < 224; ++c) EXPECT_EQ(FoldAccent(static_cast<BYTE>(c)), c) << c;
  std::string text = "Arr\xea" "t \xe0 la gare, apr\xe8" "s le d\xe9p\xf4t: \xc9TAPE";
  for (char& ch : text) ch = static_cast<char>(FoldAccent(static_cast<BYTE>(ch)));
  // The capital E with its accent stays, as only small letters fold.
  EXPECT_EQ(text, "Arret a la gare, apres le depot: \xc9TAPE");
}

}  // namespace

namespace {

// A message box over a notice and a hint: the box comes up modal while the
// balloon and the hint stay on screen, untouched. The screen is the
// screenshot "notice_and_box.bmp".
TEST_F(MessagesTest, MessageBoxComesUpOverAStandingNotice) {
  const COLORREF colour = 0xA00D4E;
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 1, "&File");
  AppendMenuA(bar, MF_STRING, 2, "&Edit");
  SetMenu(MainWindow, bar);
  DrawMenuBar(MainWindow);
  Parameters.Hint = 1;
  ShowHint(kSomeText);
  RECT hint{};
  GetWindowRect(PersistentHintWindow, &hint);
  ShowPopMsg("Train 3 set on Itinerary 2: Loop", colour);
  HWND pop = PopWindow;
  ASSERT_TRUE(pop);
  RECT notice{};
  GetWindowRect(pop, &notice);

  plat::test::Pixels screen;
  RECT boxRect{};
  plat::test::set_message_box_script([&](const MessageBoxShown& shown) {
    // Read from inside the script because the box is on the screen only until it is answered.
    screen = plat::test::read_screen();
    GetWindowRect(shown.box, &boxRect);
    return IDOK;
  });
  EXPECT_EQ(MsgBoxSorry(kSomeText), IDOK);
  plat::test::set_message_box_script(nullptr);
  // An empty picture means that the script never ran, and the checks below would have nothing to
  // look at.
  ASSERT_FALSE(screen.empty());

  EXPECT_TRUE(IsWindow(pop));
  RECT overlap;
  // The box must not cover the notice, or the count of the notice's colour below would depend on
  // where the box came up.
  ASSERT_FALSE(IntersectRect(&overlap, &notice, &boxRect));
  EXPECT_GT(plat::test::count_color(screen, colour, &notice),
            (notice.right - notice.left) * (notice.bottom - notice.top) / 3);
  RECT inside = boxRect;
  // Two pixels less on each side leave the border out, so the colour found belongs to the face of
  // the box.
  InflateRect(&inside, -2, -2);
  EXPECT_GT(plat::test::count_color(screen, GetSysColor(COLOR_BTNFACE), &inside), 0);
  EXPECT_GT(plat::test::count_color(screen, RGB(255, 255, 0), &hint), 0);
  EXPECT_TRUE(plat::test::save_screenshot(screen, "notice_and_box.bmp"));
  HidePopMsg();
  CloseHints();
  Parameters.Hint = 0;
}

}  // namespace

namespace {

// The trace goes to the box's list and to "Debug.txt" in the current folder
// only while the box is open.
class TraceTest : public MessagesTest {
 protected:
  void SetUp() override {
    MessagesTest::SetUp();
    dir_ = fs::temp_directory_path() / ("kolv_trace_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    // "Debug.txt" is a relative name, so the test moves into a folder of its own; the old one is
    // kept for the teardown.
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The box is closed before the folder goes, so that the trace no longer writes there, and the
    // test leaves the folder before removing it.
    CloseDebugBox();
    fs::current_path(old_);
    fs::remove_all(dir_);
    MessagesTest::TearDown();
  }
  static std::string FileText() {
    // Binary, so that the "\r\n" ends of the lines are compared as they were written.
    std::ifstream in("Debug.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::vector<std::string> ListLines(HWND box) {
    std::vector<std::string> out;
    int n = static_cast<int>(SendDlgItemMessageA(box, DEBUGBOX_LIST, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETTEXT is not told the size of the buffer, so this must hold the longest line, 1023
      // characters and the closing zero.
      char line[1100] = "";
      SendDlgItemMessageA(box, DEBUGBOX_LIST, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
      out.push_back(line);
    }
    return out;
  }
  fs::path dir_, old_;
};

TEST_F(TraceTest, LinesGoToTheListAndTheFileOnlyWhileTheBoxIsOpen) {
  // With no box open the line is dropped and no file appears.
  DebugPrintf("before %d", 1);
  EXPECT_FALSE(fs::exists("Debug.txt"));

  const long before = static_cast<long>(time(nullptr));
  HWND box = OpenDebugBox();
  ASSERT_TRUE(box);
  EXPECT_TRUE(IsWindowVisible(box));
  EXPECT_EQ(DebugBoxWindow.load(), box);
  std::string text = FileText();
  ASSERT_EQ(text.rfind("Debugging at time = ", 0), 0u) << text;
  long stamp = atol(text.c_str() + strlen("Debugging at time = "));
  EXPECT_GE(stamp, before);
  // The header carries the time in seconds; a minute of slack allows for a slow start.
  EXPECT_LE(stamp, before + 60);

  DebugPrintf("Lempel Memory error");
  DebugPrintf("section %d of %s", 12, "layout");
  // The list belongs to this thread, so the worker's line gets in only while messages are pumped
  // here. The loop waits for the third line before the join, as a join first could block both.
  std::thread worker([] { DebugPrintf("from the timer thread"); });
  while (ListLines(box).size() < 3) plat::test::pump();
  worker.join();
  // A line longer than the limit is cut at 1023 characters.
  DebugPrintf("%s", std::string(3000, 'z').c_str());

  std::vector<std::string> lines = ListLines(box);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Lempel Memory error");
  EXPECT_EQ(lines[1], "section 12 of layout");
  EXPECT_EQ(lines[2], "from the timer thread");
  EXPECT_EQ(lines[3].size(), 1023u);
  text = FileText();
  // The leading line end shows that the header was closed before the first trace line, and the
  // order is that of the calls.
  EXPECT_NE(text.find("\r\nLempel Memory error\r\nsection 12 of layout\r\nfrom the timer thread\r\n"), std::string::npos);

  CloseDebugBox();
  EXPECT_FALSE(IsWindow(box));
  EXPECT_EQ(DebugBoxWindow.load(), nullptr);
  const std::string closed = FileText();
  DebugPrintf("after");
  // The whole text is compared with the copy taken at the close, so a single character added
  // afterwards would fail.
  EXPECT_EQ(FileText(), closed);

  // Opening again starts a new file.
  ASSERT_TRUE(OpenDebugBox());
  EXPECT_EQ(FileText().find("Lempel"), std::string::npos);
}

TEST_F(TraceTest, BoxDoesNotOpenWhenTheFileCannotBeCreated) {
  // A folder of that name makes creating the file fail without changing any access rights.
  fs::create_directory("Debug.txt");  // in the way of the file
  EXPECT_EQ(OpenDebugBox(), nullptr);
  EXPECT_EQ(DebugBoxWindow.load(), nullptr);
  // The null result is not enough: a window made before the file was tried could have been left
  // behind.
  EXPECT_EQ(uitest::CountThreadWindows(nullptr, "Debug"), 0);
  DebugPrintf("nowhere");
}

}  // namespace
