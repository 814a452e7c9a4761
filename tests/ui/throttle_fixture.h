// The floating control windows over a main window of the test's own, on the
// test's thread: the tables, a layout drawn as text, the program's graphic
// resources, train 1 defined and placed, the power switch on, the manual clock.
#pragma once
#include <windows.h>

#include <functional>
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

// In the program started by uitest::ProgramRun: f run on its thread while
// the manual clock moves on (f may wait on the clock).
void OnUiTicking(const std::function<void()>& f);
// The program's layout for the running tests, drawn on its thread: a ring of
// 14 x 3 cells with the signal 1 at (5, 0), the independent device 3 at
// (9, 0) and the turnout 2 at (3, 2) with a siding; train 1 "Express"
// (address 3, maximum 160, a locomotive and a car) defined, not placed.
void DrawRunningLayout();
// Lets the program run (the manual clock moved on) until done() holds; false
// when it still does not after realMs of real time.
bool SettleUntil(const std::function<bool()>& done, int realMs = 10000);
// The program runs trains in manual mode.
bool RunningManually();
// Closes the program, its notices closed first: a notice expiring on the
// timer thread while the program stops its timer would wait for it forever.
void CloseProgram();
// Train 1 laid on the bottom row at (8, 2); the laying code.
int LayTrainOne();

// Labels and controls a device cell (control mode 3), in state 1.
void LabelDevice(int x, int y, int label, int address);
// The pixel of a window's client area as it is on the screen.
COLORREF WindowPixel(HWND w, int x, int y);
