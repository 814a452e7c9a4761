// The GDI's hot paths: a whole layer copy, a transparent symbol, an RLE8
// sprite and a run of label text.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/src/gdi/screen.h"

namespace {

struct Layer {
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  Layer(int w, int h, int bits = 32) {
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateBitmap(w, h, 1, UINT(bits), nullptr);
    old = SelectObject(dc, bmp);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
  }
  ~Layer() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
};

void BM_LayerCopy1600x1160(benchmark::State& state) {
  Layer src(1600, 1160), dst(1600, 1160);
  for (auto _ : state) BitBlt(dst.dc, 0, 0, 1600, 1160, src.dc, 0, 0, SRCCOPY);
  state.SetItemsProcessed(state.iterations() * 1600 * 1160);
}
BENCHMARK(BM_LayerCopy1600x1160)->Unit(benchmark::kMillisecond);

// The floor of the layer copy: the same rows moved with memcpy.
void BM_MemcpyRows1600x1160(benchmark::State& state) {
  size_t row = 1600 * 4;
  benchmark::DoNotOptimize(row);  // a run-time length: the library's memcpy, as the layer calls it
  std::vector<BYTE> src(row * 1160, 0xFF), dst(row * 1160);
  for (auto _ : state) {
    for (size_t y = 0; y < 1160; ++y) std::memcpy(dst.data() + y * row, src.data() + y * row, row);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1600 * 1160);
}
BENCHMARK(BM_MemcpyRows1600x1160)->Unit(benchmark::kMillisecond);

void BM_LayerToScreen1600x1160(benchmark::State& state) {
  Layer src(1600, 1160);
  plat::screen_resize(1600, 1160);
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  for (auto _ : state) BitBlt(screen, 0, 0, 1600, 1160, src.dc, 0, 0, SRCCOPY);
  DeleteDC(screen);
}
BENCHMARK(BM_LayerToScreen1600x1160)->Unit(benchmark::kMillisecond);

void BM_TransparentSymbol28(benchmark::State& state) {
  Layer layer(1600, 1160), sym(28, 28), mask(28, 28, 1);
  int i = 0;
  for (auto _ : state) {
    int x = (i * 20) % 1560, y = ((i / 78) * 20) % 1120;
    BitBlt(layer.dc, x, y, 28, 28, mask.dc, 0, 0, SRCAND);
    BitBlt(layer.dc, x, y, 28, 28, sym.dc, 0, 0, SRCPAINT);
    ++i;
  }
}
BENCHMARK(BM_TransparentSymbol28)->Unit(benchmark::kMicrosecond);

void BM_Rle8Sprite20x20(benchmark::State& state) {
  Layer layer(400, 400);
  std::vector<BYTE> s;
  for (int y = 0; y < 20; ++y) {
    s.insert(s.end(), {0, 2, 3, 0, 6, 2, 0, 4, 9, 9, 9, 9, 5, 250, 0, 0});
  }
  s.insert(s.end(), {0, 1});
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[256];
  } info{};
  info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 20, 20, 1, 8, BI_RLE8, DWORD(s.size()), 0, 0, 0, 0};
  auto* bi = reinterpret_cast<BITMAPINFO*>(&info);
  for (auto _ : state) SetDIBitsToDevice(layer.dc, 100, 100, 20, 20, 0, 0, 0, 20, s.data(), bi, DIB_RGB_COLORS);
}
BENCHMARK(BM_Rle8Sprite20x20)->Unit(benchmark::kMicrosecond);

void BM_LabelText7x14(benchmark::State& state) {
  Layer layer(400, 100);
  HFONT font = CreateFontA(14, 7, 0, 0, 100, 0, 0, 0, ANSI_CHARSET, OUT_RASTER_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, FIXED_PITCH, "Courier New");
  HGDIOBJ old = SelectObject(layer.dc, font);
  SetBkMode(layer.dc, TRANSPARENT);
  for (auto _ : state) TextOutA(layer.dc, 10, 10, "Section 123 - 45%", 17);
  SelectObject(layer.dc, old);
  DeleteObject(font);
}
BENCHMARK(BM_LabelText7x14)->Unit(benchmark::kMicrosecond);

}  // namespace
