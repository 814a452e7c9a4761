// The Trains menu's New item through the running program: the train
// dialog opens, and a display of no itinerary is ended afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "display/itineraries.h"
#include "display/itinerary_view.h"
#include "program_fixture.h"
#include "test/testapi.h"
#include "ui/command_ids.h"
#include "ui/startup.h"

namespace {

namespace pt = plat::test;
using uitest::ProgramRun;
using uitest::Settle;

TEST(TrainMenu, NewTrainOpensTheTrainDialogAndEndsAStaleItineraryDisplay) {
  ProgramRun run;
  std::string shown;
  UINT hideState = 0;
  BOOL stillShown = TRUE;
  run.Run("", [&] {
    ProgramRun::OnUi([] {
      EnableMenuItem(GetMenu(MainWindow), CMD_HIDE_ALL_ITI, MF_BYCOMMAND | MF_ENABLED);
      ItineraryShown = TRUE;  // shown, but of no slot
      CurrentIti = -1;
    });
    std::atomic<bool> answered{false};
    pt::set_dialog_script([&](const pt::DialogShown& d) {
      shown = d.name;
      pt::press_button(d.dlg, IDCANCEL);
      answered = true;
    });
    PostMessageA(MainWindow, WM_COMMAND, CMD_NEW_TRAIN, 0);
    // The command pumps messages for a while on the manual clock first.
    for (int i = 0; i < 50 && !answered; ++i) Settle(100);
    EXPECT_TRUE(answered.load()) << "no train dialog";
    Settle(100);
    pt::set_dialog_script(nullptr);
    ProgramRun::OnUi([&] {
      hideState = uitest::MenuState(MainWindow, CMD_HIDE_ALL_ITI);
      stillShown = ItineraryShown;
    });
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(shown, "TRAINSETUP");
  EXPECT_FALSE(stillShown);
  EXPECT_TRUE(hideState & MF_GRAYED);
}

}  // namespace
