// The speed calibration dialog: handles dragged with the mouse, the tables
// built from them, and the chart.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/trains.h"
#include "model/config.h"
#include "resources/ids.h"
#include "test/testapi.h"
#include "train_dialogs_fixture.h"
#include "ui/speed_curves.h"
#include "ui/startup.h"

namespace {

namespace pt = plat::test;
using namespace traintest;

const BYTE Diagonal[16] = {8, 8, 48, 48, 128, 128, 248, 248, 8, 0, 56, 56, 120, 120, 248, 248};

class SpeedCalTest : public TrainDialogsTest {
 protected:
  void SetUp() override {
    TrainDialogsTest::SetUp();
    memcpy(TrainTable[5].accelDecel, Diagonal, 16);
    TrainTable[5].maxSpeed = 160;
    BuildSpeedTables(5);
  }
  void Run(std::function<void(HWND)> script) {
    pt::set_dialog_script([&](const pt::DialogShown& d) { script(d.dlg); });
    SpeedCal(MainWindow, 5);
    pt::set_dialog_script(nullptr);
  }
  // Chart pixel of a curve value in eighths of a step.
  static POINT At(int x, int y) {
    SpeedChart c = SpeedChartFor(SpeedCalClientWidth, SpeedCalClientHeight);
    return {x * c.scaleX / 8 + c.originX, c.originY - y * c.scaleY / 8};
  }
  // A press on the handle of point p, a drag to (x, y) and a release.
  static void Drag(HWND dlg, int p, int x, int y) {
    const BYTE* a = TrainTable[5].accelDecel;
    POINT from = At(a[2 * p], a[2 * p + 1]), to = At(x, y);
    POINT s = pt::client_point(dlg, from.x, from.y);
    pt::mouse_move(s.x, s.y);
    pt::mouse_down();
    pt::pump_dialog(dlg);
    s = pt::client_point(dlg, (from.x + to.x) / 2, (from.y + to.y) / 2);
    pt::mouse_move(s.x, s.y);
    pt::pump_dialog(dlg);
    s = pt::client_point(dlg, to.x, to.y);
    pt::mouse_move(s.x, s.y);
    pt::mouse_up();
    pt::pump_dialog(dlg);
  }
};

TEST_F(SpeedCalTest, DraggedHandlesGiveTheTablesOfTheirCurves) {
  Run([](HWND dlg) {
    RECT client;
    GetClientRect(dlg, &client);
    EXPECT_EQ(client.right, SpeedCalClientWidth);
    EXPECT_EQ(client.bottom, SpeedCalClientHeight);
    Drag(dlg, 2, 160, 160);  // along the diagonal
    Drag(dlg, 6, 176, 176);
    Drag(dlg, 5, 96, 96);
    pt::press_button(dlg, IDOK);
  });
  const TrainRecord& t = TrainTable[5];
  const BYTE moved[16] = {8, 8, 48, 48, 160, 160, 248, 248, 8, 0, 96, 96, 176, 176, 248, 248};
  EXPECT_EQ(memcmp(t.accelDecel, moved, 16), 0);
  // Points on y = x: the x and y tangents are the same, every sample lies on
  // the diagonal, and each speed index gives its own step.
  for (int s = 0; s < 32; s++) EXPECT_EQ(t.accelTable[s], s) << s;
  // The braking curve starts at (8, 0): below the diagonal at first, on it at its end.
  EXPECT_EQ(t.brakeTable[0], 0);
  EXPECT_EQ(t.brakeTable[1], 0);
  EXPECT_EQ(t.brakeTable[31], 31);
  for (int s = 1; s < 32; s++) EXPECT_GE(t.brakeTable[s], t.brakeTable[s - 1]) << s;
}

TEST_F(SpeedCalTest, PointThreeStaysAtTheEndAndTakesPointSevenWithIt) {
  Run([](HWND dlg) {
    Drag(dlg, 3, 200, 224);
    pt::press_button(dlg, IDCANCEL);  // Cancel keeps the moves too
  });
  const BYTE* a = TrainTable[5].accelDecel;
  EXPECT_EQ(a[6], 248);
  EXPECT_EQ(a[7], 224);
  EXPECT_EQ(a[14], 248);
  EXPECT_EQ(a[15], 224);
  // Both curves end on the last sample (1984, 1792): step 28.
  EXPECT_EQ(TrainTable[5].accelTable[31], 28);
  EXPECT_EQ(TrainTable[5].brakeTable[31], 28);
}

TEST_F(SpeedCalTest, EveryPointIsHeldWithinItsNeighbours) {
  struct Case {
    int point, x, y;
    int storedX, storedY;
  };
  const Case cases[] = {
      {0, 0, -20, 8, 0},      {0, 100, 300, 40, 248},  // before point 1 (48)
      {1, 4, 50, 16, 50},     {1, 200, 50, 120, 50},   // between 0 (8) and 2 (128)
      {2, 50, 10, 56, 10},    {2, 247, 10, 240, 10},   // after 1 (48), at most 240
      {3, 30, 100, 248, 100}, {4, 80, 5, 48, 5},       // point 4 before 5 (56)
      {5, 0, 5, 16, 5},       {5, 200, 5, 112, 5},     // between 4 (8) and 6 (120)
      {6, 10, 5, 64, 5},      {6, 300, 5, 240, 5},
  };
  for (const Case& c : cases) {
    memcpy(TrainTable[5].accelDecel, Diagonal, 16);
    MoveCurvePoint(5, c.point, c.x, c.y);
    const BYTE* a = TrainTable[5].accelDecel;
    EXPECT_EQ(a[2 * c.point], c.storedX) << "point " << c.point << " to " << c.x;
    EXPECT_EQ(a[2 * c.point + 1], c.storedY) << "point " << c.point << " to " << c.y;
  }
}

TEST_F(SpeedCalTest, APressOutsideEveryHandleMovesNothing) {
  Run([](HWND dlg) {
    POINT s = pt::client_point(dlg, 200, 40);
    pt::mouse_move(s.x, s.y);
    pt::mouse_down();
    s = pt::client_point(dlg, 300, 100);
    pt::mouse_move(s.x, s.y);
    pt::mouse_up();
    pt::pump_dialog(dlg);
    pt::press_button(dlg, IDOK);
  });
  EXPECT_EQ(memcmp(TrainTable[5].accelDecel, Diagonal, 16), 0);
}

TEST_F(SpeedCalTest, TheChartShowsTheScaleAndTheCurves) {
  EXPECT_EQ(ChartSpeedLabel(1, 160), 5);
  EXPECT_EQ(ChartSpeedLabel(3, 160), 15);
  EXPECT_EQ(ChartSpeedLabel(5, 160), 25);
  EXPECT_EQ(ChartSpeedLabel(31, 160), 160);
  EXPECT_EQ(ChartSpeedLabel(31, 333), 335);
  const SpeedChart c = SpeedChartFor(SpeedCalClientWidth, SpeedCalClientHeight);
  EXPECT_EQ(c.scaleX, 12);
  EXPECT_EQ(c.scaleY, 8);
  EXPECT_EQ(c.originX, 30);
  EXPECT_EQ(c.originY, 286);
  for (int mph : {0, 1}) {
    Parameters.Mph = mph;
    pt::Pixels shown;
    Run([&](HWND dlg) {
      pt::pump_dialog(dlg);
      shown = pt::read_window(dlg);
      RECT r;
      GetWindowRect(dlg, &r);
      EXPECT_TRUE(pt::save_screenshot(pt::crop(pt::read_screen(), r), mph ? "speedcal_mph.bmp" : "speedcal_kmh.bmp"));
      pt::press_button(dlg, IDOK);
    });
    ASSERT_FALSE(shown.empty());
    // A grid line, the accelerating curve on the diagonal, a green and a red handle.
    EXPECT_EQ(shown.at(c.originX + 5 * c.scaleX, c.originY - 20 * c.scaleY + 3), COLORREF(0xFFC080));
    POINT onCurve = At(32, 32);
    EXPECT_EQ(shown.at(onCurve.x, onCurve.y), COLORREF(0x008000));
    POINT green = At(48, 48), red = At(56, 56);
    EXPECT_EQ(shown.at(green.x + 2, green.y + 2), RGB(0, 255, 0));
    EXPECT_EQ(shown.at(red.x - 2, red.y + 2), RGB(255, 0, 0));
  }
  Parameters.Mph = 0;
}

}  // namespace
