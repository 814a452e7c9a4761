// The program's own binding loads the LocoNet driver by its name and drives
// a train through it, against the simulated interface.
#include <fstream>

#include "engine/driver_binding.h"
#include "loconet_fixture.h"
#include "model/config.h"
#include "ui/startup.h"

namespace {

TEST_F(LocoNetTest, TheProgramsBindingLoadsTheDriverByNameAndDrivesATrain) {
  // Both paths point into the test's own folder, so the binding reads the settings written here.
  std::snprintf(MainIniPath, PathSize, "%s/kolvane.ini", home.c_str());
  std::snprintf(WorkIniPath, PathSize, "%s/kolvaloc.ini", home.c_str());
  // The temporary stream closes at the end of the statement, so the file is complete before
  // BindDriverAtStart runs.
  std::ofstream(WorkIniPath) << "[DLL]\r\nCTRLCOM=kolvulni.dll\r\n";
  ResourceInstance = GetModuleHandleA(nullptr);
  // With -1 no port is remembered; the connect below searches and stores the one it finds here.
  RememberedComPort = -1;
  BindDriverAtStart();
  ASSERT_NE(CtrlDllModule, nullptr);
  EXPECT_EQ(DriverInfo, DRIVER_INFO_LOCONET);
  EXPECT_EQ(DriverKind, 1);
  const auto& e = DriverEntryPoints;
  ASSERT_EQ(Searching(CtrlDllModule, [] { return DWORD(CallOpenCtx(&RememberedComPort)); }), 1u);
  EXPECT_EQ(RememberedComPort, LN_SIM_COM);
  ASSERT_EQ(e.GoStop(1, 0, 0), 1u);
  e.WriteLocoSpeed(3, 0x20, 0x0020, 0, nullptr);
  ASSERT_TRUE(WaitSent(0xA2, 1));
  const int slot = sim->slotOf(3);
  // The speed reaches the slot three higher: 0x20 becomes 0x23.
  EXPECT_EQ(sim->slot(slot).speed, 0x23);
  EXPECT_EQ(sim->slot(slot).dirf, 0x20);
  sim->sendInput(4, true);
  FeedbackRecord r{};
  ASSERT_TRUE(WaitUntil([&] { return e.ChkFeedBack() == 1u; }));
  EXPECT_EQ(e.GetFeedBack(&r), 1u);
  // Records number inputs from 1, so input 4 is reported as 5.
  EXPECT_EQ(r.number, 5);
  e.WriteLocoStop(3, 0x0020, 0, nullptr);
  // Waiting for two keeps an earlier 0xA0 from the speed order from passing for the stop.
  ASSERT_TRUE(WaitSent(0xA0, 2));
  EXPECT_EQ(sim->slot(slot).speed, 0);
  CallStopCtx();
  EXPECT_FALSE(sim->powered());
  ReleaseCtrlDll();
  EXPECT_TRUE(PortIsFree());
}

}  // namespace
