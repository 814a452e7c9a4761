// Printer device contexts: pages and bands drawn by the GDI, written as PDF,
// read back with poppler's tools.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_fixture.h"
#include "pdf_fixture.h"
#include "test/test_gdi.h"
#include "test/test_print.h"

namespace {

using namespace pdftest;

class Printer : public ::testing::Test {
 protected:
  void SetUp() override {
    out = tmp / "out";
    mkdir(out.c_str(), 0700);
  }
  // A printer "Test" writing into `out`: a page w x h at dpi.
  HDC printer(int w, int h, int dpi, bool banding, int band = 64, std::string port = "") {
    set_printer("Test", port.empty() ? out : port, w, h, dpi, dpi, banding, band);
    return CreateDCA("pdf", "test", nullptr, nullptr);
  }
  static int query(HDC dc, int escape) {
    return Escape(dc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), nullptr);
  }
  ktest::TempDir tmp;
  std::string out;
};

TEST_F(Printer, FreshProfileOffersThePdfPrinterThroughThePrintDialog) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  ASSERT_TRUE(PrintDlgA(&pd)) << CommDlgExtendedError();
  ASSERT_NE(pd.hDC, nullptr);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 2481);  // A4 at 300 dpi
  EXPECT_EQ(GetDeviceCaps(pd.hDC, VERTRES), 3507);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSX), 300);
  EXPECT_NE(GetDeviceCaps(pd.hDC, RASTERCAPS) & RC_BANDING, 0);
  DOCINFOA di{sizeof di, "Fresh / Start", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(pd.hDC, &di), 0);
  ASSERT_GT(StartPage(pd.hDC), 0);
  // A default-height font is 12 points at the printer's resolution.
  HFONT font = CreateFontA(0, 0, 0, 0, 100, 0, 0, 0, ANSI_CHARSET, OUT_RASTER_PRECIS, 0, 0, FIXED_PITCH,
                           "Courier New");
  HGDIOBJ old = SelectObject(pd.hDC, font);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(pd.hDC, &tm));
  EXPECT_EQ(tm.tmHeight, 50);
  EXPECT_TRUE(TextOutA(pd.hDC, 100, 100, "Hello", 5));
  SelectObject(pd.hDC, old);
  HDC screen = GetDC(nullptr);
  old = SelectObject(screen, font);
  ASSERT_TRUE(GetTextMetricsA(screen, &tm));
  EXPECT_EQ(tm.tmHeight, 16);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  DeleteObject(font);
  EXPECT_GT(EndPage(pd.hDC), 0);
  EXPECT_GT(EndDoc(pd.hDC), 0);
  EXPECT_TRUE(DeleteDC(pd.hDC));
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
  // Into the settings folder's printouts, named after the document.
  EXPECT_EQ(files_in(tmp.settings() + "/printouts"), std::vector<std::string>{"Fresh _ Start.pdf"});
  std::string pdf = tmp.settings() + "/printouts/Fresh _ Start.pdf";
  ASSERT_EQ(page_count(pdf), 1);
  // The text, read back at a quarter of the resolution, where it was drawn.
  auto page = render(pdf, 1, 75);
  plat::test::save_screenshot(page, "print_text.bmp");
  // Ink: darker than the renderer's near-white seams of a scaled-down page.
  RECT ink{page.width, page.height, 0, 0};
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (GetGValue(page.at(x, y)) < 200) {
        ink = RECT{std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x + 1),
                   std::max<LONG>(ink.bottom, y + 1)};
      }
  EXPECT_GE(ink.left, 25);
  EXPECT_GE(ink.top, 25);
  EXPECT_LE(ink.bottom, 25 + 13);
  EXPECT_GT(ink.right - ink.left, 5 * 5);
}

TEST_F(Printer, BandsCoverThePageAndLandWhereTheyBelong) {
  HDC dc = printer(600, 400, 100, true, 64);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(query(dc, NEXTBAND), 1);
  EXPECT_EQ(query(dc, BANDINFO), 1);
  EXPECT_EQ(query(dc, 4711), 0);
  ASSERT_GT(Escape(dc, STARTDOC, 5, "Bands", nullptr), 0);
  std::vector<RECT> bands;
  RECT r;
  int rows_held = 0;
  while (Escape(dc, NEXTBAND, 0, nullptr, &r) > 0 && !IsRectEmpty(&r)) {
    bands.push_back(r);
    BANDINFOSTRUCT bi{TRUE, TRUE, r};
    ASSERT_EQ(Escape(dc, BANDINFO, sizeof bi, reinterpret_cast<LPCSTR>(&bi), &bi), 1);
    EXPECT_TRUE(bi.fGraphics);
    rows_held = std::max(rows_held, plat::test::read_dc(dc).height);
    // Page coordinates, whatever the band.
    PatBlt(dc, 100, 50, 200, 300, BLACKNESS);
    ASSERT_LE(bands.size(), 10u);
  }
  ASSERT_EQ(bands.size(), 7u);  // 6 x 64 rows and 16
  for (size_t i = 0; i < bands.size(); ++i) {
    EXPECT_EQ(bands[i].top, LONG(64 * i));
    EXPECT_EQ(bands[i].right, 600);
  }
  EXPECT_EQ(bands.back().bottom, 400);
  EXPECT_EQ(rows_held, 64);  // a band at a time, never the page
  ASSERT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
  DeleteDC(dc);

  std::string pdf = out + "/Bands.pdf";
  ASSERT_EQ(page_count(pdf), 1);
  auto p = render(pdf, 1, 100);
  ASSERT_EQ(p.width, 600);
  ASSERT_EQ(p.height, 400);
  plat::test::save_screenshot(p, "print_bands.bmp");
  EXPECT_TRUE(black_at(p, RECT{100, 50, 300, 350}));
}

// Black pixels of the picture inside r.
int blacks(const plat::test::Pixels& p, RECT r) { return plat::test::count_color(p, RGB(0, 0, 0), &r); }
int area(RECT r) { return (r.right - r.left) * (r.bottom - r.top); }
int marked(const plat::test::Pixels& p, RECT r) { return area(r) - plat::test::count_color(p, RGB(255, 255, 255), &r); }

// An 8-bit DIB of w x h pixels, every pixel colour 1 of {white, black}.
struct BlackDib {
  BITMAPINFOHEADER h;
  RGBQUAD colours[2];
};

// A page opened by StartPage (or the old STARTDOC and NEWFRAME) is kept as
// its pictures and texts and drawn band by band when it ends: a page far too
// large for one bitmap (20000 x 14000 pixels) prints whole, banded or not.
TEST_F(Printer, APageIsDrawnInBandsWithoutABitmapOfItsOwn) {
  for (bool banding : {true, false}) {
    SCOPED_TRACE(banding);
    HDC dc = printer(20000, 14000, 1000, banding, 256);
    ASSERT_NE(dc, nullptr);
    const int w = 40, h = 30;
    BlackDib info{{sizeof(BITMAPINFOHEADER), w, h, 1, 8, BI_RGB, 0, 0, 0, 2, 0}, {{255, 255, 255, 0}, {0, 0, 0, 0}}};
    std::vector<BYTE> bits(size_t(w) * h, 1);
    const char* name = banding ? "Kept" : "Kept old";
    if (banding) {
      DOCINFOA di{sizeof di, name, nullptr, nullptr, 0};
      ASSERT_GT(StartDocA(dc, &di), 0);
      ASSERT_GT(StartPage(dc), 0);
    } else {
      ASSERT_GT(Escape(dc, STARTDOC, int(strlen(name)), name, nullptr), 0);
    }
    // a black block 4000 x 3000 pixels at (10000, 9000), across many bands
    EXPECT_EQ(StretchDIBits(dc, 10000, 9000, 4000, 3000, 0, 0, w, h, bits.data(),
                            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY),
              h);
    HFONT font = CreateFontA(-2000, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    EXPECT_TRUE(TextOutA(dc, 1000, 1000, "MM", 2));
    SelectObject(dc, old);
    DeleteObject(font);
    if (banding) {
      ASSERT_GT(EndPage(dc), 0);
      ASSERT_GT(EndDoc(dc), 0);
    } else {
      ASSERT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
      ASSERT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
    }
    DeleteDC(dc);
    std::string pdf = out + "/" + name + ".pdf";
    ASSERT_EQ(page_count(pdf), 1);
    auto p = render(pdf, 1, 10);  // a hundredth of the printer's pixels
    ASSERT_EQ(p.width, 200);
    plat::test::save_screenshot(p, banding ? "print_kept_page.bmp" : "print_kept_old_page.bmp");
    const RECT block{101, 91, 139, 119}, right{141, 91, 150, 119}, text{10, 10, 40, 30};
    EXPECT_EQ(blacks(p, block), area(block));
    EXPECT_EQ(blacks(p, right), 0);
    EXPECT_GT(marked(p, text), 20) << "the text, drawn with the font of its moment";
  }
}

// A call the page cannot keep (here a rectangle) has the page drawn whole,
// with what was kept before it underneath.
TEST_F(Printer, ACallThePageCannotKeepDrawsOverWhatWasKept) {
  HDC dc = printer(400, 300, 100, true, 64);
  ASSERT_NE(dc, nullptr);
  DOCINFOA di{sizeof di, "Mixed", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &di), 0);
  ASSERT_GT(StartPage(dc), 0);
  BlackDib info{{sizeof(BITMAPINFOHEADER), 4, 4, 1, 8, BI_RGB, 0, 0, 0, 2, 0}, {{255, 255, 255, 0}, {0, 0, 0, 0}}};
  std::vector<BYTE> bits(16, 1);
  StretchDIBits(dc, 50, 50, 200, 200, 0, 0, 4, 4, bits.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                SRCCOPY);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 150, 150, 351, 251);  // white over the block's lower right quarter
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  auto p = render(out + "/Mixed.pdf", 1, 100);
  ASSERT_EQ(p.width, 400);
  const RECT kept{51, 51, 149, 149}, over{152, 152, 248, 248};
  EXPECT_EQ(blacks(p, kept), area(kept));
  EXPECT_EQ(blacks(p, over), 0);
}

TEST_F(Printer, WithoutBandingTheOldEscapesMakeOnePagePerNewFrame) {
  HDC dc = printer(300, 200, 50, false);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_BANDING, 0);
  EXPECT_EQ(query(dc, NEXTBAND), 0);
  EXPECT_EQ(query(dc, NEWFRAME), 1);
  ASSERT_GT(Escape(dc, STARTDOC, 3, "Old", nullptr), 0);
  RECT r;
  EXPECT_EQ(Escape(dc, NEXTBAND, 0, nullptr, &r), 0);
  for (int page = 0; page < 2; ++page) {
    PatBlt(dc, 10 + 100 * page, 10, 50, 50, BLACKNESS);
    EXPECT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
  }
  ASSERT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);  // the page opened after the last frame is dropped
  DeleteDC(dc);
  std::string pdf = out + "/Old.pdf";
  ASSERT_EQ(page_count(pdf), 2);
  for (int page = 0; page < 2; ++page) {
    auto p = render(pdf, page + 1, 50);
    ASSERT_EQ(p.width, 300);
    EXPECT_TRUE(black_at(p, RECT{10 + 100 * page, 10, 60 + 100 * page, 60}));
  }
}

TEST_F(Printer, DocumentCallsWriteEveryPageAndNewNamesForTheSameDocument) {
  for (int doc = 0; doc < 2; ++doc) {
    HDC dc = printer(200, 100, 72, true);
    DOCINFOA di{sizeof di, "Report", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    EXPECT_EQ(StartDocA(dc, &di), SP_ERROR);  // one at a time
    for (int page = 0; page < 3; ++page) {
      ASSERT_GT(StartPage(dc), 0);
      PatBlt(dc, 0, 90, 200, 10, BLACKNESS);  // a page bitmap as large as the page
      EXPECT_EQ(plat::test::read_dc(dc).height, 100);
      ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_GT(EndDoc(dc), 0);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    DeleteDC(dc);
  }
  EXPECT_EQ(files_in(out), (std::vector<std::string>{"Report (2).pdf", "Report.pdf"}));
  EXPECT_EQ(page_count(out + "/Report (2).pdf"), 3);
  EXPECT_TRUE(black_at(render(out + "/Report.pdf", 3, 72), RECT{0, 90, 200, 100}));
}

TEST_F(Printer, APortEndingInPdfIsTheFile) {
  HDC dc = printer(100, 100, 72, false, 64, tmp / "one.pdf");
  DOCINFOA di{sizeof di, "Ignored", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &di), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  EXPECT_EQ(page_count(tmp / "one.pdf"), 1);
}

int abort_calls = 0;
int abort_after = 0;  // FALSE from the call numbered this (0: never)
BOOL CALLBACK abort_proc(HDC, int) { return ++abort_calls != abort_after; }

// However a job ends early, it leaves no file.
TEST_F(Printer, AnAbortedJobLeavesNoFile) {
  enum How { Call, Escaped, ProcAtPage, ProcAtBand, Deleted };
  for (How how : {Call, Escaped, ProcAtPage, ProcAtBand, Deleted}) {
    SCOPED_TRACE(how);
    abort_calls = 0;
    abort_after = how == ProcAtPage ? 2 : how == ProcAtBand ? 3 : 0;
    HDC dc = printer(100, 300, 72, true, 100);
    ASSERT_GT(SetAbortProc(dc, abort_proc), 0);
    DOCINFOA di{sizeof di, "Gone", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    PatBlt(dc, 0, 0, 10, 10, BLACKNESS);
    ASSERT_GT(EndPage(dc), 0);
    int r = 1;
    if (how == Call) r = AbortDoc(dc);
    if (how == Escaped) r = Escape(dc, ABORTDOC, 0, nullptr, nullptr);
    if (how == ProcAtPage) {
      ASSERT_GT(StartPage(dc), 0);
      EXPECT_EQ(EndPage(dc), SP_APPABORT);
    }
    if (how == ProcAtBand) {
      RECT b;
      EXPECT_GT(Escape(dc, NEXTBAND, 0, nullptr, &b), 0);
      EXPECT_EQ(Escape(dc, NEXTBAND, 0, nullptr, &b), SP_APPABORT);
    }
    EXPECT_GT(r, 0);
    if (how != Deleted) {
      EXPECT_EQ(EndDoc(dc), SP_ERROR);
    }
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(files_in(out), std::vector<std::string>{});
  }
}

// The printers a fresh profile offers: the PDF printer alone when no print
// service answers, and beside it each queue of the service that a profile key
// can name, printed to by handing over the finished document.
TEST_F(Printer, TheSystemsPrintQueuesArePrintersBesideThePdfPrinter) {
  std::string keys(4096, '\0');
  auto devices = [&] {
    DWORD n = GetProfileStringA("devices", nullptr, "", keys.data(), DWORD(keys.size()));
    std::vector<std::string> out;
    for (size_t at = 0; at < n && keys[at]; at += strlen(keys.c_str() + at) + 1) out.push_back(keys.c_str() + at);
    return out;
  };
  // No service: a server that is not there.
  setenv("CUPS_SERVER", (tmp.settings() + "/no-such-socket").c_str(), 1);
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlgA(&pd));
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
  EXPECT_EQ(devices(), std::vector<std::string>{"PDF"});
  unsetenv("CUPS_SERVER");

  plat::test::fake_print_service({"Office", "bad=name", "Lab_2"});
  EXPECT_EQ(CreateDCA("cups", "Nowhere", nullptr, nullptr), nullptr);
  EXPECT_EQ(devices(), (std::vector<std::string>{"PDF", "Office", "Lab_2"}));
  char entry[64];
  GetProfileStringA("devices", "Office", "", entry, sizeof entry);
  EXPECT_STREQ(entry, "cups,CUPS:Office");

  struct Case {
    const char* how;
    bool accept, abort;
    int endDoc;
    size_t jobs;
  } cases[] = {{"queued", true, false, 1, 1}, {"aborted", true, true, SP_ERROR, 0}, {"refused", false, false, SP_ERROR, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    plat::test::fake_print_service({"Office"}, c.accept);
    HDC dc = CreateDCA("cups", "Office", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA di{sizeof di, "Layout report", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(TextOutA(dc, 100, 100, "Queued", 6));
    ASSERT_GT(EndPage(dc), 0);
    if (c.abort) {
      EXPECT_GT(AbortDoc(dc), 0);
    }
    EXPECT_EQ(EndDoc(dc) > 0 ? 1 : SP_ERROR, c.endDoc);
    DeleteDC(dc);
    auto jobs = plat::test::queued_jobs();
    ASSERT_EQ(jobs.size(), c.jobs);
    if (!jobs.empty()) {
      EXPECT_EQ(jobs[0].queue, "Office");
      EXPECT_EQ(jobs[0].title, "Layout report");
      EXPECT_EQ(jobs[0].pdf.rfind("%PDF", 0), 0u);
      EXPECT_NE(jobs[0].pdf.find("%%EOF"), std::string::npos) << "handed over finished";
    }
    EXPECT_EQ(files_in(tmp.settings() + "/printouts"), std::vector<std::string>{}) << "nothing left behind";
  }
  plat::test::real_print_service();
}

TEST_F(Printer, CallsOutsideADocumentAndUnknownPrintersFail) {
  EXPECT_EQ(CreateDCA("pdf", "Nobody", nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateDCA("pdf", nullptr, nullptr, nullptr), nullptr);
  HDC dc = printer(100, 100, 72, true);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  EXPECT_EQ(AbortDoc(dc), SP_ERROR);
  RECT r;
  EXPECT_EQ(Escape(dc, NEXTBAND, 0, nullptr, &r), SP_ERROR);
  EXPECT_EQ(Escape(dc, 999, 0, nullptr, nullptr), 0);
  // Drawing outside a page goes nowhere and harms nothing.
  EXPECT_FALSE(PatBlt(dc, 0, 0, 10, 10, BLACKNESS) && plat::test::read_dc(dc).height > 0);
  EXPECT_TRUE(DeleteDC(dc));
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(StartPage(screen), SP_ERROR);
  EXPECT_EQ(Escape(screen, QUERYESCSUPPORT, 0, nullptr, nullptr), 0);
  ReleaseDC(nullptr, screen);
  // Where no folder can be made, the document does not start.
  dc = printer(100, 100, 72, true, 64, tmp / "no/such/folder");
  DOCINFOA di{sizeof di, "X", nullptr, nullptr, 0};
  EXPECT_EQ(StartDocA(dc, &di), SP_ERROR);
  DeleteDC(dc);
}

TEST_F(Printer, LandscapeSettingsTurnThePage) {
  DEVMODEA dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_ORIENTATION;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  DeleteDC(printer(200, 300, 72, true));
  HDC dc = CreateDCA("pdf", "Test", nullptr, &dm);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 300);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 200);
  DeleteDC(dc);
}

}  // namespace
