// A layout drawn as text, shown in a main window of the tests' own: the
// window's paint is the layout view's, its scroll bars the view's, and every
// graphic resource of the program is loaded as at start.
#pragma once
#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "model/layout_fixture.h"
#include "test/test_gdi.h"

struct PackedDib;

struct ViewFixture : LayoutFixture {
  void SetUp() override;
  void TearDown() override;
  // A full rebuild and paint, as after a command that changed the whole picture.
  void Repaint();
  HWND window = nullptr;
  // Cutting the sprites takes seconds under the sanitizers: only the tests that draw trains ask for them.
  bool withSprites = false;
};

// The pixels of the image layer, of the base layer, of the main window's client area.
plat::test::Pixels ImagePixels();
plat::test::Pixels BasePixels();
plat::test::Pixels ScreenPixels(HWND window);
// The colour a symbol gives its pixel (x, y) counted from its top-left corner;
// false where the symbol is transparent.
bool SymbolPixel(const PackedDib* dib, int x, int y, COLORREF& colour);
// Writes a picture as BMP under the build folder, for a look at it.
void SavePicture(const plat::test::Pixels& p, const std::string& name);
// Places train t (defined) with its vehicles from car index `first`, the first at
// (x, y) entered and left by the sides given, the others behind it; nothing drawn yet.
void PlaceTrain(int t, int first, std::initializer_list<BYTE> types, BYTE colour, int x, int y, int entry, int exit);
// An RLE8 stream decoded into bottom-up rows of w x h pixels; -1 where it leaves the pixel alone.
std::vector<int> DecodeRle(const BYTE* data, size_t size, int w, int h);
