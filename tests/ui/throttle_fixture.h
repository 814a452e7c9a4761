// The floating control windows over a main window of the test's own, on the
// test's thread: the tables, a layout drawn as text, the program's graphic
// resources, train 1 defined and placed, the power switch on, the manual clock.
#pragma once
#include <windows.h>

#include <string>

#include "model/layout_fixture.h"
#include "test/testapi.h"

struct ThrottleFixture : LayoutFixture {
  void SetUp() override;
  void TearDown() override;
  // Input at a point of a window's client area, then the thread's messages run.
  static void MoveTo(HWND w, int x, int y);
  static void Press(HWND w, int x, int y, plat::test::Mouse b = plat::test::Mouse::Left);
  static void Release(plat::test::Mouse b = plat::test::Mouse::Left);
  static void Click(HWND w, int x, int y, plat::test::Mouse b = plat::test::Mouse::Left);
  HWND main = nullptr;
};

// Labels and controls a device cell (control mode 3), in state 1.
void LabelDevice(int x, int y, int label, int address);
// The pixel of a window's client area as it is on the screen.
COLORREF WindowPixel(HWND w, int x, int y);
