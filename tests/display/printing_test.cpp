// Printing the layout picture and texts through the PDF printer, read back.
#include "display/printing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "model/config.h"
#include "model/layout_file.h"
#include "platform/pdf_fixture.h"
#include "test/test_dialogs.h"
#include "test/test_shell.h"

namespace {

using namespace pdftest;

// Runs print jobs through a PDF printer set up for the test and checks the files, return codes and
// message boxes they leave. Each test gets a temporary folder that holds both the printer settings
// and the printouts, and names its printer's page size and resolution with set_printer before it
// prints. Picture jobs start from a DIB built in memory. The PDF pages are rendered back to
// pixels, where the bounds of the red block or of the ink show what landed where.
constexpr COLORREF kRed = RGB(255, 0, 0);

// A 24-bit picture, white with a red block (the track) at x0..x1, y0..y1
// from the top.
PackedDib* Picture(int w, int h, RECT red) {
  DWORD stride = DibStride(w, 24);
  // One allocation holds the header and the pixels after it. The stride is padded to four bytes,
  // so the size is stride times height, not width times three.
  PackedDib* dib = AllocDib(sizeof(BITMAPINFOHEADER) + SIZE_T(stride) * h);
  BITMAPINFOHEADER& hd = dib->header;
  hd = BITMAPINFOHEADER{sizeof hd, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  BYTE* px = GetDibPixels(dib);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A positive height means the rows are stored bottom up: row 0 of the picture goes to row h
      // - 1 in memory.
      BYTE* p = px + SIZE_T(h - 1 - y) * stride + SIZE_T(x) * 3;
      bool in = x >= red.left && x < red.right && y >= red.top && y < red.bottom;
      // The bytes are in the order blue, green, red. Red stays 255 throughout, so clearing the
      // other two turns white into pure red.
      p[0] = in ? 0 : 255;
      p[1] = in ? 0 : 255;
      p[2] = 255;
    }
  return dib;
}

// Pixels darker than near-white, or of another colour, in a box.
RECT BoundsOf(const plat::test::Pixels& p, bool (*match)(COLORREF)) {
  // Starts inside out, so the first match sets all four sides. Right and bottom lie one past the
  // last match; with no match the box stays {width, height, 0, 0}.
  RECT b{p.width, p.height, 0, 0};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (match(p.at(x, y)))
        b = RECT{std::min<LONG>(b.left, x), std::min<LONG>(b.top, y), std::max<LONG>(b.right, x + 1),
                 std::max<LONG>(b.bottom, y + 1)};
  return b;
}
bool Reddish(COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60; }
// Green alone decides: black text and the red block both count as ink, white paper does not.
bool Inked(COLORREF c) { return GetGValue(c) < 160; }

class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kolv-print-XXXXXX";
    dir = mkdtemp(tmpl);
    // Must be set before the default printer is written below, so that the profile lands in this
    // test's folder and not in the user's settings.
    setenv("KOLV_PLATFORM_HOME", (dir + "/settings").c_str(), 1);
    out = dir + "/settings/printouts";  // where a FILE: port prints
    ResourceInstance = GetModuleHandleA(nullptr);
    ResetPrintingState();
    plat::test::clear_message_boxes();
    plat::test::set_message_box_script([](const plat::test::MessageBoxShown&) { return IDOK; });
    WriteProfileStringA("windows", "device", "Test,pdf,FILE:");
  }
  void TearDown() override {
    plat::test::clear_message_boxes();
    plat::test::clear_print_dialogs();
    // Takes the settings and printouts together. File names get a number when the name is taken,
    // so leftovers would change the names a test expects.
    run({"rm", "-rf", dir});
    unsetenv("KOLV_PLATFORM_HOME");
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (auto& b : plat::test::message_boxes())
      texts.push_back(b.caption + ": " + b.text);
    return texts;
  }
  std::string dir, out;
};

// The width is the page's 4800 pixels, and the height follows the picture's proportions and the
// ratio of the resolutions: 4800 * 440 / 640 = 3300, times 600 / 300 = 6600 for the second case. A
// picture of no width gets no height, without a division by zero.
TEST_F(Printing, ThePictureFillsThePageWidthWithItsProportions) {
  struct Case {
    int dpiX, dpiY, dibW, dibH;
    RECT expected;
  } cases[] = {
      {300, 300, 640, 440, {0, 0, 4800, 3300}},
      {300, 600, 640, 440, {0, 0, 4800, 6600}},  // tall pixels: twice the rows
      {600, 300, 640, 440, {0, 0, 4800, 1650}},
      {300, 300, 0, 440, {0, 0, 4800, 0}},  // nothing to scale
  };
  for (const Case& c : cases) {
    set_printer("Test", "FILE:", 4800, 7000, c.dpiX, c.dpiY, true);
    HDC dc = CreateDCA("pdf", "Test", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    RECT r;
    GetPrintRect(dc, &r, c.dibW, c.dibH);
    EXPECT_TRUE(EqualRect(&r, &c.expected)) << c.dpiX << "x" << c.dpiY << ": " << r.right << "x" << r.bottom;
    DeleteDC(dc);
  }
}

// Banded or whole, the track is printed where it is on the picture: a 640
// x 440 picture across a page 4800 pixels wide, read back at a tenth.
TEST_F(Printing, ThePictureLandsOnThePageBandedOrWhole) {
  PackedDib* dib = Picture(640, 440, RECT{64, 44, 128, 88});
  for (bool banding : {true, false}) {
    SCOPED_TRACE(banding);
    set_printer("Test", "FILE:", 4800, 3600, 600, 600, banding, 256);
    ASSERT_EQ(PrintDib(dib, 640, 440, "TRAIN"), 0);
    EXPECT_TRUE(plat::test::message_boxes().empty());
    EXPECT_EQ(PrintingDialog, nullptr);
    // The first pass leaves TRAIN.pdf in place, so the second job of the same name gets a number.
    std::string pdf = out + (banding ? "/TRAIN.pdf" : "/TRAIN (2).pdf");
    ASSERT_EQ(page_count(pdf), 1);  // one band and one NEWFRAME without banding
    // The page is printed at 600 dpi and rendered at 60, so 4800 pixels become 480.
    auto page = render(pdf, 1, 60);
    ASSERT_EQ(page.width, 480);
    plat::test::save_screenshot(page, banding ? "print_picture_banded.bmp" : "print_picture_whole.bmp");
    // The picture is enlarged 4800 / 640 = 7.5 times, then read at a tenth: 0.75 in all. The
    // block's 64..128 across becomes 48..96, and its 44..88 down becomes 33..66. One pixel is
    // allowed for rounding.
    RECT red = BoundsOf(page, Reddish);
    EXPECT_NEAR(red.left, 48, 1);
    EXPECT_NEAR(red.right, 96, 1);
    EXPECT_NEAR(red.top, 33, 1);
    EXPECT_NEAR(red.bottom, 66, 1);
    // The picture ends at 330 rows of the 360.
    EXPECT_FALSE(Inked(page.at(240, 340)));
  }
  FreeDib(dib);
}

// Every failure says "Cannot Print" once and leaves no document behind.
TEST_F(Printing, FailuresSayCannotPrintWithTheirCode) {
  PackedDib* good = Picture(64, 44, RECT{0, 0, 8, 8});
  PackedDib* odd = Picture(64, 44, RECT{0, 0, 8, 8});
  odd->header.biBitCount = 7;  // no such pixel format: the band cannot be drawn
  PackedDib* broken = Picture(64, 44, RECT{0, 0, 8, 8});
  // A width of zero is refused with -2 and no message box, unlike the bad bit count, which fails
  // only when a band is drawn.
  broken->header.biWidth = 0;
  struct Case {
    const char* what;
    PackedDib* dib;
    const char* device;  // [windows] device
    const char* port;
    int result;
    size_t boxes;
  } cases[] = {
      {"no DIB", nullptr, "Test,pdf,FILE:", "FILE:", -1, 0},
      {"unusable DIB", broken, "Test,pdf,FILE:", "FILE:", -2, 0},
      {"no default printer", good, "", "FILE:", -6, 1},
      {"no port", good, "Test,pdf", "FILE:", -6, 1},
      {"document not started", good, "Test,pdf,/proc/kolv-none/", "", -3, 1},
      {"band not drawn", odd, "Test,pdf,FILE:", "FILE:", -7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::test::clear_message_boxes();
    plat::test::set_message_box_script([](const plat::test::MessageBoxShown&) { return IDOK; });
    WriteProfileStringA("windows", "device", c.device);
    set_printer("Test", c.port, 480, 360, 60, 60, true);
    EXPECT_EQ(PrintDib(c.dib, 64, 44, "TRAIN"), c.result);
    auto boxes = Boxes();
    // An assertion, not an expectation, since boxes[0] is read next.
    ASSERT_EQ(boxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(boxes[0], "Print Error: Cannot Print");
    }
    // The folder is not emptied between cases, so the first case to fail here is the one that left
    // a file.
    EXPECT_EQ(files_in(out), std::vector<std::string>{});
    EXPECT_EQ(PrintingDialog, nullptr);
  }
  FreeDib(good);
  FreeDib(odd);
  FreeDib(broken);
}

// Presses the Printing dialog's Cancel when its message comes through the
// job's message pump.
LRESULT CALLBACK CancelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) {
    if (PrintingDialog)
      SendMessageA(PrintingDialog, WM_COMMAND, IDCANCEL, 0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND CancelWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = CancelProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "PrintCancel";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "PrintCancel", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

TEST_F(Printing, CancelAbortsAPictureJobAndATextJob) {
  HWND canceller = CancelWindow();
  ASSERT_NE(canceller, nullptr);
  // The page has 360 rows, too few for the 400 line breaks of the text job below, so that job has
  // more than one page to be stopped in.
  set_printer("Test", "FILE:", 480, 360, 60, 60, true, 32);
  PackedDib* dib = Picture(64, 44, RECT{0, 0, 8, 8});
  // Posted before the job starts, because PrintDib keeps this thread until it is done. The message
  // waits in the queue until the job's pump fetches it, and by then the dialog exists.
  PostMessageA(canceller, WM_APP, 0, 0);
  // A cancelled job also returns 0 and shows no box; only PrintAbort and the missing file tell it
  // from a printed one.
  EXPECT_EQ(PrintDib(dib, 64, 44, "TRAIN"), 0);
  EXPECT_TRUE(PrintAbort);
  EXPECT_TRUE(plat::test::message_boxes().empty());
  EXPECT_EQ(files_in(out), std::vector<std::string>{});
  EXPECT_EQ(PrintingDialog, nullptr);

  // A cancelled job leaves the next one free to print.
  std::string text(200 * 2, '\n');
  PostMessageA(canceller, WM_APP, 0, 0);
  PrintTextReport(nullptr, text.c_str());
  EXPECT_EQ(files_in(out), std::vector<std::string>{});
  PrintTextReport(nullptr, "one line");
  EXPECT_EQ(files_in(out).size(), 1u);
  EXPECT_TRUE(plat::test::message_boxes().empty());
  FreeDib(dib);
  DestroyWindow(canceller);
}

std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += (i ? "\r\n" : "") + std::string("Line ") + std::to_string(i + 1);
  return s;
}

// A page of 976 rows at 96 dpi holds 61 lines of the 16-row default font:
// 60 a page.
TEST_F(Printing, TextPagesHoldTheirLines) {
  set_printer("Test", "FILE:", 800, 976, 96, 96, true);
  snprintf(LayoutFileName, sizeof LayoutFileName, "%s", "Demo.ktr");
  // 130 lines are 60 + 60 + 10, so three pages with 10 on the last. 120 and 60 fill their last
  // page exactly and must not add an empty one.
  struct Case {
    int lines;
    int pages;
    int lastPageLines;
  } cases[] = {{130, 3, 10}, {120, 2, 60}, {60, 1, 60}, {1, 1, 1}};
  int printed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    PrintTextReport(nullptr, Lines(c.lines).c_str());
    EXPECT_EQ(PrintLineHeight, 16);
    EXPECT_EQ(PrintLinesPerPage, 60);
    // The title repeats for each case, so the files are numbered from the second on: no suffix,
    // then (2), (3) and (4).
    std::string pdf = out + "/Demo.ktr Layout Info" + (printed ? " (" + std::to_string(printed + 1) + ")" : "") + ".pdf";
    ++printed;
    ASSERT_EQ(page_count(pdf), c.pages);
    RECT ink = BoundsOf(render(pdf, c.pages, 96), Inked);
    // Rendered at the printer's own 96 dpi, a line is 16 rows here too. The lowest ink must lie
    // within the last line: for 10 lines, below row 144 and no lower than 160.
    EXPECT_GT(ink.bottom, (c.lastPageLines - 1) * 16);
    EXPECT_LE(ink.bottom, c.lastPageLines * 16);
  }
  EXPECT_TRUE(plat::test::message_boxes().empty());
}

// A page of 20 rows holds one 16-row line. Taking one off, as 61 becomes 60 on the larger page,
// would leave none and the job could not advance, so the count is kept at one and three lines take
// three pages.
TEST_F(Printing, APageOfOneLineOrLessStillPrintsALineAPage) {
  set_printer("Test", "FILE:", 200, 20, 96, 96, false);
  snprintf(LayoutFileName, sizeof LayoutFileName, "%s", "Tiny");
  PrintTextReport(nullptr, Lines(3).c_str());
  EXPECT_EQ(PrintLinesPerPage, 1);
  EXPECT_EQ(page_count(out + "/Tiny Layout Info.pdf"), 3);
  // Without a printer: one message, nothing printed.
  WriteProfileStringA("windows", "device", nullptr);
  PrintTextReport(nullptr, "x");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Print Error: Cannot Print"});
}

// The raw bytes of the profile, so that any rewrite that alters the file shows up in a comparison.
// A file that cannot be opened gives an empty string.
std::string ProfileText(const std::string& dir) {
  std::ifstream f(dir + "/settings/win.ini", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// SetUp has made Test the default, and the answer "TEST" must match it regardless of case.
// ChoosePrinter returns 0 for an accepted choice, whether or not the default changes, and -1 for a
// cancelled dialog.
TEST_F(Printing, TheChosenPrinterBecomesTheDefault) {
  set_printer("Test", "FILE:", 200, 200, 72, 72, true);
  set_printer("Other", "FILE:", 200, 200, 72, 72, true);
  using plat::test::answer_printer;
  // The default chosen again, in another case: the profile is untouched.
  std::string before = ProfileText(dir);
  plat::test::queue_print_dialog_answers({answer_printer("TEST")});
  EXPECT_EQ(ChoosePrinter(nullptr), 0);
  EXPECT_EQ(ProfileText(dir), before);
  // Another printer: written as device,driver,port.
  plat::test::queue_print_dialog_answers({answer_printer("Other")});
  EXPECT_EQ(ChoosePrinter(nullptr), 0);
  char device[64];
  GetProfileStringA("windows", "device", "", device, sizeof device);
  EXPECT_EQ(std::string(device), "Other,pdf,FILE:");
  // Cancelled: nothing changes.
  before = ProfileText(dir);
  plat::test::queue_print_dialog_answers({plat::test::cancel_printer()});
  EXPECT_EQ(ChoosePrinter(nullptr), -1);
  EXPECT_EQ(ProfileText(dir), before);
}

}  // namespace
