// The dialogs against the LocoNet driver and its simulated interface: the
// red/green swap chosen in the parameters dialog, and the decoder functions
// switched in the train information dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "drivers/loconet_fixture.h"
#include "engine/driver_binding.h"
#include "engine/trains.h"
#include "model/config.h"
#include "resources/ids.h"
#include "test/testapi.h"
#include "train_dialogs_fixture.h"
#include "ui/commands.h"
#include "ui/parameters_dialog.h"
#include "ui/startup.h"
#include "ui/train_info.h"

namespace {

namespace pt = plat::test;
using namespace traintest;

class LocoNetDialogsTest : public LocoNetTest {
 protected:
  void SetUp() override {
    LocoNetTest::SetUp();
    root_ = std::filesystem::path(home) / "layout";
    StartTrainDialogs(root_);
    CreateRegKey();
    savedEntries_ = DriverEntryPoints;
    savedModule_ = CtrlDllModule;
    savedInfo_ = DriverInfo;
    LoadDriver();
  }
  void TearDown() override {
    DriverEntryPoints = savedEntries_;
    CtrlDllModule = savedModule_;
    DriverInfo = savedInfo_;
    ConnectionActive = FALSE;
    EndTrainDialogs(root_);
    LocoNetTest::TearDown();
  }
  // The driver bound as the program binds it, connected and switched on.
  void Bind() {
    ConnectAndStart();
    DriverEntryPoints.WriteLocoSpefct = d.WriteLocoSpefct;
    CtrlDllModule = driver;
    DriverInfo = DRIVER_INFO_LOCONET;
    ConnectionActive = TRUE;
  }
  // The right click on the driver group, the LocoNet driver chosen, answered.
  void ChoosePermute(int answer) {
    pt::queue_message_box_answers({answer});
    pt::set_dialog_script([](const pt::DialogShown& d) {
      HWND dlg = d.dlg;
      SendDlgItemMessageA(dlg, PAR_DLL_LIST, CB_SETCURSEL, 1, 0);
      RECT r;
      GetWindowRect(GetDlgItem(dlg, PAR_DLL_GROUP), &r);
      pt::click(r.left + 6, r.top + 6, pt::Mouse::Right);
      pt::pump_dialog(dlg);
      pt::press_button(dlg, IDCANCEL);
    });
    DialogBoxParamA(ResourceInstance, "PARAMETERS", MainWindow, ParametersDlgProc, 0);
    pt::set_dialog_script(nullptr);
  }
  std::filesystem::path root_;
  DriverEntryPointTable savedEntries_{};
  HMODULE savedModule_ = nullptr;
  DriverInfoWord savedInfo_ = 0;
};

TEST_F(LocoNetDialogsTest, TheSwapChosenInTheParametersIsHonouredByTheDriver) {
  struct Case {
    int answer;
    ln::Byte on, off;  // byte 2 of the two messages for green
  } cases[] = {{IDYES, 0x10, 0x00}, {IDNO, 0x30, 0x20}};
  for (const Case& c : cases) {
    ChoosePermute(c.answer);
    ASSERT_EQ(pt::message_boxes().size(), 1u);
    EXPECT_EQ(pt::message_boxes()[0].text, "Do you want permute Red/Green ?");
    pt::clear_message_boxes();
    ConnectAndStart();  // the driver reads the value as it clears its tables
    sim->clearMessages();
    {
      ManualClock clock;
      d.WriteCtrlDev(12, 1, 7, 'B');
      ASSERT_TRUE(WaitSent(0xB0, 2));
    }
    auto sw = Sent(0xB0);
    ASSERT_GE(sw[0].bytes.size(), 3u);
    EXPECT_EQ(sw[0].bytes[2], c.on) << c.answer;
    EXPECT_EQ(sw[1].bytes[2], c.off) << c.answer;
    d.StopCtx();
  }
}

TEST_F(LocoNetDialogsTest, FunctionButtonsReachTheLocomotive) {
  DefineTrainSection(4, "TYPE=DIESEL\r\nID=7\r\nSPECIAL=16\r\n");
  TrainTable[4].itinerary = -1;
  Bind();
  const int slotBefore = sim->slotOf(7);
  pt::set_dialog_script([&](const pt::DialogShown& dlg) {
    ASSERT_TRUE(GetDlgItem(dlg.dlg, TI_F0));
    ManualClock clock;
    pt::press_button(dlg.dlg, TI_F0);      // F0: bit 4 of DIRF
    pt::press_button(dlg.dlg, TI_F0 + 3);  // F3: bit 2 of DIRF
    pt::press_button(dlg.dlg, TI_F0 + 6);  // F6: bit 1 of SND
    EXPECT_TRUE(ManualClock::AdvanceUntil(
        [&] {
          int s = sim->slotOf(7);
          return s && (sim->slot(s).dirf & 0x14) == 0x14 && (sim->slot(s).snd & 0x02);
        },
        20000));
    pt::press_button(dlg.dlg, IDOK);
  });
  TrainInfo(MainWindow, 4);
  pt::set_dialog_script(nullptr);
  EXPECT_EQ(slotBefore, 0);
  const int s = sim->slotOf(7);
  ASSERT_NE(s, 0);
  EXPECT_EQ(sim->slot(s).dirf & 0x1F, 0x14);
  EXPECT_EQ(sim->slot(s).snd & 0x0F, 0x02);
  EXPECT_EQ(TrainTable[4].special & (SPECIAL_F0 | SPECIAL_F3), SPECIAL_F0 | SPECIAL_F3);
  EXPECT_EQ(TrainTable[4].special2, 0x02);
}

}  // namespace
