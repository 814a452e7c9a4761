// Finding the interface, power, closing and unloading, through the exports.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>

#include "loconet_fixture.h"
#include "test/test_comm.h"

namespace {

using Bytes = std::vector<ln::Byte>;

TEST_F(LocoNetTest, TheShippedLibraryExportsOnlyTheInterface) {
  LoadDriver("kolvulni.dll");
  for (const char* name : {"ClearLnTables", "ScanForInterface", "LnTrace", "LnShownNotices", "LnStatusAnswered",
                           "ShowPopMsg", "SplitElapsed", "DecodeReceived"})
    EXPECT_EQ(GetProcAddress(driver, name), nullptr) << name;
  // A name that is found shows that the lookup works, so the nulls above mean the names are really
  // not exported.
  EXPECT_NE(GetProcAddress(driver, "DllEntryPoint"), nullptr);
}

TEST_F(LocoNetTest, OpenCtxFindsTheInterfaceAmongOtherPorts) {
  // COM3 is a device that never answers; the interface is on COM5.
  int silent = TestCommOpenPeer(3, nullptr, 0);
  ASSERT_GE(silent, 0);
  LoadDriver();
  EXPECT_EQ(Connect(), LN_SIM_COM);
  EXPECT_TRUE(NoticeShown("++ Uhlenbrock Controller found on COM5 ++"));
  // The silent port was asked for a switch state too, and let go.
  ln::Byte probe[8] = {};
  // A timeout of 0 is enough: the search has finished, so the probe must already be waiting.
  pollfd p{silent, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 0), 1);
  ASSERT_EQ(::read(silent, probe, sizeof probe), 4);
  // The last byte is the LocoNet check byte, chosen so that all bytes XOR to 0xFF: 0xBC ^ 0x43 =
  // 0xFF.
  EXPECT_EQ(Bytes(probe, probe + 4), (Bytes{0xBC, 0x00, 0x00, 0x43}));
  EXPECT_TRUE(PortIsFree(3));
  EXPECT_FALSE(PortIsFree(5));
  // Connected, the layout is off: nothing but the probe went out.
  auto all = sim->messages();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].bytes, (Bytes{0xBC, 0x00, 0x00, 0x43}));
  ::close(silent);
  TestCommUnmap(3);
}

TEST_F(LocoNetTest, AFailedSearchSaysWhyInTheCallersLanguageAndLeavesNoPortOpen) {
  // Accented letters are single bytes, 0xE9 for the e with an acute accent. The longer French text
  // is split after it because a hex escape takes in all hex digits that follow and would swallow
  // the next "e".
  struct Case {
    int language;
    bool anyPort;
    const char* notice;
  } cases[] = {
      {DRIVER_LANG_ENGLISH, true, "Could not find an Uhlenbrock Controller"},
      {DRIVER_LANG_FRENCH, true, "Aucune unit\xE9 de contr\xF4le Uhlenbrock trouv\xE9"
                                 "e!"},
      {DRIVER_LANG_GERMAN, true, "Uhlenbrock Einheit nicht gefunden"},
      {DRIVER_LANG_ENGLISH, false, "No virtual serial communication port found!"},
      {DRIVER_LANG_FRENCH, false, "Aucun port s\xE9rie virtuel trouv\xE9!"},
      {DRIVER_LANG_GERMAN, false, "Keine virtuellen Schnittstelle COM gefunden!"},
  };
  for (const auto& c : cases) {
    // The old simulator goes first, so a case with anyPort false finds no port at all. A silent
    // simulator gives a port that exists but does not answer, which has a different notice.
    sim.reset();
    if (c.anyPort) {
      sim = std::make_unique<lnsim::LocoNetSimulator>(LN_SIM_COM);
      sim->setSilent(true);
    }
    LoadDriver("kolvulni_t.dll", c.language);
    // Starts as a non-null value, so the null expected below must have been written by OpenCtx.
    HANDLE h = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(d.OpenCtx(-1, 2, 0, &h) & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(NoticeShown(c.notice)) << c.notice << "\n" << Notices();
    if (c.anyPort) {
      EXPECT_TRUE(PortIsFree());
    }
    EXPECT_EQ(d.GoStop(1, 0, 0), 0u);
    // Each case loads the driver anew, because the language is handed over at loading.
    UnloadDriver();
  }
}

TEST_F(LocoNetTest, PowerOnAndOffOnceEach) {
  LoadDriver();
  ConnectAndStart();
  EXPECT_TRUE(sim->powered());
  EXPECT_EQ(Sent(0x83).size(), 1u);
  EXPECT_EQ(d.GoStop(1, 0, 0), 1u);  // already on: nothing sent
  EXPECT_EQ(d.GoStop(0, 0, 0), 1u);
  EXPECT_FALSE(sim->powered());
  EXPECT_EQ(d.GoStop(0, 0, 0), 1u);
  // The repeated calls returned 1 but sent nothing, so two calls each way leave one message of
  // each kind.
  EXPECT_EQ(Sent(0x83).size(), 1u);
  EXPECT_EQ(Sent(0x82).size(), 1u);
  EXPECT_EQ(Sent(0x82)[0].bytes, (Bytes{0x82, 0x7D}));
  EXPECT_TRUE(TraceHas("DLL 'kolvulni', called by Kolvane version 2.5.1, language is English"));
}

TEST_F(LocoNetTest, StopCtxAndUnloadingEndBothThreadsAndFreeThePort) {
  LoadDriver();
  ConnectAndStart();
  d.StopCtx();
  EXPECT_FALSE(sim->powered());
  EXPECT_TRUE(PortIsFree());
  EXPECT_TRUE(WaitUntil([&] { return TraceHas("... Sender thread stopped"); }));
  EXPECT_EQ(d.GoStop(1, 0, 0), 0u);  // no threads, no port

  // Unloaded while running: the detach stops the layout and ends the threads.
  ASSERT_EQ(Connect(), LN_SIM_COM);
  ASSERT_EQ(d.GoStop(1, 0, 0), 1u);
  EXPECT_TRUE(sim->powered());
  // Freed directly, with no StopCtx before it, so that only the detach can switch the power off
  // and release the port.
  FreeLibrary(driver);
  // Cleared by hand, as the handle and the bound pointers no longer refer to a loaded library.
  driver = nullptr;
  d = {};
  EXPECT_FALSE(sim->powered());
  EXPECT_TRUE(PortIsFree());
}

TEST_F(LocoNetTest, ALostLinkEndsTheDriverUntilTheNextConnect) {
  LoadDriver();
  ConnectAndStart();
  sim->unplug();
  // The receiver has gone with the line: the layout can no longer be run.
  EXPECT_TRUE(WaitUntil([&] { return d.GoStop(0, 0, 0) == 0; }));
  ASSERT_TRUE(sim->replug());
  // Drops the messages from before the loss, so the wait below counts only what the new connection
  // sends.
  sim->clearMessages();
  ConnectAndStart();
  d.WriteLocoSpeed(3, 0x10, 0x0020, 0, nullptr);
  EXPECT_TRUE(WaitSent(0xA2, 1));
  // Speed 0x10 is 16, and the slot holds it three higher, as 19.
  EXPECT_EQ(sim->slot(sim->slotOf(3)).speed, 19);
}

}  // namespace

namespace {

TEST_F(LocoNetTest, TraceLinesAreNumberedFromTheLoadAcrossFiles) {
  LoadDriver();  // tracing into kolvulni.trc: line 1
  std::string first = TraceText();
  // The number is right-aligned in five columns, so the first seven characters hold it together
  // with the opening bracket.
  EXPECT_EQ(first.substr(0, 7), "    1 (");
  EXPECT_NE(first.find("Sec)TRACING IN FILE kolvulni.trc\n\n\r\n"), std::string::npos);
  EXPECT_EQ(d.CtrlTrace("", 0), 1u);  // line 2, "STOP TRACING"
  EXPECT_NE(TraceText().find("    2 ("), std::string::npos);
  EXPECT_EQ(d.CtrlTrace("second.trc", 1), 1u);
  std::ifstream in(home + "/second.trc");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line.substr(0, 7), "    3 (");
  // A file that cannot be created makes the call return 0, where the earlier ones returned 1.
  EXPECT_EQ(d.CtrlTrace("/no/such/folder/x.trc", 1), 0u);
}

}  // namespace
