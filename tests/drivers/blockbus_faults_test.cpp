// Faults on the line: bad checksums, error replies, late and silent boards,
// garbage, a lost link and its return; and the trace file.
#include <algorithm>
#include <atomic>
#include <random>
#include <sstream>
#include <thread>

#include "blockbus_fixture.h"
#include "test/test_comm.h"

namespace {

class BlockBusFaults : public BlockBusTest {
 protected:
  void SetUp() override {
    BlockBusTest::SetUp();
    sim->addPwmBoard(0);
    sim->addDetectorBoard(0);
    sim->addDeviceBoard(0);
    LoadDriver();
  }
  int CountTo(int address, int command) {
    auto fs = Frames();
    return static_cast<int>(std::count_if(fs.begin(), fs.end(), [&](auto& f) {
      return f.target() == 0 && f.address() == address && f.command() == command;
    }));
  }
  bool TraceHas(const std::string& text, int timeoutMs = 5000) {
    return WaitUntil([&] { return TraceText().find(text) != std::string::npos; }, timeoutMs);
  }
};

// A device order's reply is read by the reply timer; a bad one is resent
// as often as the retry count says, and each fault leaves its trace.
TEST_F(BlockBusFaults, BadRepliesToAnOrderAreResent) {
  struct Case {
    blocksim::Fault fault;
    int faults;
    int sends;
    const char* trace;  // nullptr: nothing particular
  } cases[] = {
      {blocksim::Fault::BadChecksum, 1, 2, nullptr},
      {blocksim::Fault::ErrorReply, 1, 2, "Error -5 on Module at address 131 on bus 0"},
      {blocksim::Fault::WrongLetter, 1, 2, nullptr},
      {blocksim::Fault::Late, 1, 2, "WARNING: USB Time Out"},
      {blocksim::Fault::Silent, 4, 4, "WARNING: USB Time Out"},
      {blocksim::Fault::Garbage, 1, 1, nullptr},
  };
  ASSERT_EQ(d.CtrlTrace("", 1), 1u);
  ConnectAndStart(3);
  d.WriteCtrlDev(3, 1, 7, '@');  // the output mode is set once, before the faults
  ASSERT_TRUE(WaitUntil([&] { return sim->channelValue(131) == 1; }));
  int state = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    state = 3 - state;
    sim->clearFrames();
    sim->injectFault(c.fault, c.faults, 131);
    d.WriteCtrlDev(3, state, 7, '@');
    int command = BOARD_VALUE + state;
    EXPECT_TRUE(WaitUntil([&] { return CountTo(131, command) >= c.sends; }));
    EXPECT_TRUE(WaitPolls(4));  // and no further resend
    EXPECT_EQ(CountTo(131, command), c.sends) << "sends";
    if (c.trace) {
      EXPECT_TRUE(TraceHas(c.trace));
    }
  }
}

TEST_F(BlockBusFaults, RetryCountIsClampedToOneToThree) {
  for (int retries : {0, 7}) {
    SCOPED_TRACE(retries);
    ASSERT_EQ(Connect(retries), SIM_COM);
    ASSERT_EQ(d.GoStop(1, 0, 0), 1u);
    sim->injectFault(blocksim::Fault::Silent, 20, 130);
    sim->clearFrames();
    d.WriteCtrlDev(2, 1, 7, '@');  // first queued: synchronous requests
    d.WriteCtrlDev(1, 1, 7, '@');
    // The mode prefix to the silent channel is tried RetryCount + 1 times.
    int tries = retries == 0 ? 2 : 4;
    EXPECT_TRUE(WaitUntil([&] { return CountTo(130, BOARD_MODE_PREFIX) >= tries && CountTo(129, 0x81) >= 1; }));
    EXPECT_TRUE(WaitPolls(4));
    EXPECT_EQ(CountTo(130, BOARD_MODE_PREFIX), tries);
    ASSERT_EQ(d.GoStop(0, 0, 0), 1u);
    sim->injectFault(blocksim::Fault::Silent, 0, 130);
  }
}

TEST_F(BlockBusFaults, GarbageFromTheLineGivesNoFalseEvent) {
  ConnectAndStart();
  std::mt19937 rng(11);
  auto junk = [&](size_t n) {
    std::vector<blocksim::Byte> v(n);
    for (auto& b : v) b = static_cast<blocksim::Byte>(rng());
    return v;
  };
  const std::vector<blocksim::Byte> partial = {'K', 'O', 'L', 'v', 'p', ',', 0xFF, 0xFF};
  const std::vector<blocksim::Byte> stray = {'K', 'O', 'L', 'v', 'D', 3, 4, 0, 0x84, 0, 0};
  // The interface keeps quiet meanwhile: a cut presence reply followed by a
  // real one could pass the one-byte checksum.
  sim->setSilent(true);
  for (int i = 0; i < 60; ++i) {
    switch (i % 4) {
      case 0: sim->sendRaw(junk(1 + rng() % 80)); break;
      case 1: sim->sendRaw(partial); break;
      case 2: {
        auto s = stray;
        blocksim::Byte sum = 0xFF;
        for (size_t k = 0; k < 10; ++k) sum ^= s[k];
        s[10] = sum;
        sim->sendRaw(s);  // a reply to nothing
        break;
      }
      default: {
        std::vector<blocksim::Byte> p = {'K', 'O', 'L', 'v', 'p', ','};
        auto t = junk(46);
        p.insert(p.end(), t.begin(), t.end());  // a presence reply with a wrong checksum
        p.back() ^= 0xFF;
        sim->sendRaw(p);
        break;
      }
    }
    Sleep(10);
  }
  sim->setSilent(false);
  EXPECT_TRUE(WaitPolls(6));
  EXPECT_EQ(d.ChkFeedBack() & 0xFF, 0u);
  FeedbackRecord r{};
  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 0u);
  // The driver still works.
  sim->setDetectorOccupied(3, true);
  ASSERT_TRUE(WaitUntil([&] { return (d.ChkFeedBack() & 0xFF) == 1; }));
  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 1u);
  EXPECT_EQ(r.number, 3);
}

TEST_F(BlockBusFaults, LineErrorsAreClearedAndGiveNoFalseEvent) {
  ConnectAndStart();
  for (int i = 0; i < 30; ++i) {
    TestCommInjectError(SIM_COM, i % 2 ? CE_FRAME : CE_OVERRUN);
    Sleep(15);
  }
  EXPECT_TRUE(WaitPolls(6));
  EXPECT_EQ(d.ChkFeedBack() & 0xFF, 0u);
  sim->setBlockOccupied(7, true);
  ASSERT_TRUE(WaitUntil([&] { return (d.ChkFeedBack() & 0xFF) == 1; }));
  FeedbackRecord r{};
  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 1u);
  EXPECT_EQ(r.number, 7);
}

TEST_F(BlockBusFaults, ALostLinkIsFoundAgainAndPollingResumes) {
  ConnectAndStart();
  sim->unplug();
  ASSERT_TRUE(WaitUntil([&] { return NoticeShown("Lost USB Connection"); }));
  Sleep(1000);
  ASSERT_TRUE(sim->replug());
  sim->setBlockOccupied(5, true);
  ASSERT_TRUE(WaitUntil([&] { return NoticeShown("USB Communication restored"); }, 20000));
  // Powered again, and occupancy is reported afresh.
  EXPECT_TRUE(WaitUntil([&] { return sim->powered(); }));
  EXPECT_EQ(sim->channelValue(128), 1);
  ASSERT_TRUE(WaitUntil([&] { return (d.ChkFeedBack() & 0xFF) >= 1; }));
  FeedbackRecord r{};
  EXPECT_GE(d.GetFeedBack(&r) & 0xFF, 1u);
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.number, 5);
}

// The device goes while the tick's synchronous presence read waits and a
// block order is pending: the order's try finds a port whose state cannot
// be read, which is a lost link like a failed write.
TEST_F(BlockBusFaults, AnUnplugDuringThePresenceReadWithAnOrderPendingIsALostLink) {
  ASSERT_EQ(d.CtrlTrace("", 1), 1u);
  ConnectAndStart();
  std::atomic<bool> stop{false};
  std::thread engine([&] {  // a block order pending at every tick
    BlockListEntry e = MakeBlockListEntry(1, 0);
    for (int i = 0; !stop; ++i) {
      d.WriteLocoSpeed(1, i % 2 ? 0x10 : 0x20, 0, 1, &e);
      Sleep(2);
    }
  });
  // The ticks alternate from the start: the odd presence requests are the
  // synchronous reads.
  sim->unplugAtPresence((sim->presenceCount() + 3) | 1);
  EXPECT_TRUE(WaitUntil([&] { return NoticeShown("Lost USB Connection"); }, 10000));
  EXPECT_TRUE(TraceHas("when retrieving the Presence Table"));
  ASSERT_TRUE(sim->replug());
  EXPECT_TRUE(WaitUntil([&] { return NoticeShown("USB Communication restored"); }));
  sim->clearFrames();
  EXPECT_TRUE(WaitUntil([&] { return CountTo(1, 0x84) + CountTo(1, 0x88) > 0; }));
  stop = true;
  engine.join();
}

TEST_F(BlockBusFaults, NoSearchOutlivesTheConnection) {
  ConnectAndStart();
  sim->unplug();
  ASSERT_TRUE(WaitUntil([&] { return NoticeShown("Lost USB Connection"); }));
  d.StopCtx();  // the user disconnects while the link is lost
  int identified = sim->identifyCount();
  ASSERT_TRUE(sim->replug());
  Sleep(1500);
  EXPECT_EQ(sim->identifyCount(), identified);
  EXPECT_FALSE(NoticeShown("USB Communication restored"));
}

TEST_F(BlockBusFaults, NoSearchOutlivesTheLibrary) {
  ConnectAndStart();
  sim->unplug();
  ASSERT_TRUE(WaitUntil([&] { return NoticeShown("Lost USB Connection"); }));
  FreeLibrary(driver);  // without StopCtx: the library's detach ends the search
  driver = nullptr;
  d = {};
  int identified = sim->identifyCount();
  ASSERT_TRUE(sim->replug());
  Sleep(1500);
  EXPECT_EQ(sim->identifyCount(), identified);
}

TEST_F(BlockBusFaults, UnloadingWhileRunningEndsTheTickAndFreesThePort) {
  ConnectAndStart();
  FreeLibrary(driver);
  driver = nullptr;
  d = {};
  sim->clearFrames();
  Sleep(300);
  EXPECT_TRUE(Frames().empty());
  EXPECT_TRUE(PortIsFree());
}

TEST_F(BlockBusFaults, TheTraceHoldsOneStampedLinePerEvent) {
  ASSERT_EQ(d.CtrlTrace("", 1), 1u);
  ConnectAndStart();
  sim->setBlockOccupied(2, true);
  ASSERT_TRUE(WaitUntil([&] { return (d.ChkFeedBack() & 0xFF) == 1; }));
  FeedbackRecord r{};
  d.GetFeedBack(&r);
  EXPECT_EQ(d.CtrlTrace("", 0), 0u);
  std::string text = TraceText();
  for (const char* line : {"Tracing in File Ctrl.trc", "---(START)---",
                           "DLL kblk_32n, called by Kolvane version 2.5.0, language is English",
                           "USB Interface present on Virtual COM 5", "++>> Train entering Block 2",
                           "STOP TRACING:"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Every line: "(hH.mM.s.mmmSec) " and a carriage return before its line feed.
  std::istringstream in(text);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    if (line == "\r") continue;  // the blank line after the banner
    ++lines;
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r') << line;
    EXPECT_EQ(line[0], '(') << line;
    EXPECT_NE(line.find("Sec) "), std::string::npos) << line;
  }
  EXPECT_GT(lines, 10);
  // Tracing off: nothing more is written.
  size_t size = text.size();
  sim->setBlockOccupied(2, false);
  EXPECT_TRUE(WaitPolls(6));
  d.GetFeedBack(&r);
  EXPECT_EQ(TraceText().size(), size);
  // A name longer than the driver keeps is refused.
  EXPECT_EQ(d.CtrlTrace("a-very-long-name.trc", 1), 0u);
}

}  // namespace
