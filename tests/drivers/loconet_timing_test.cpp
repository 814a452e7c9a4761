// The driver's longer delays, on the layer's manual clock: the end of the
// sender after eleven unanswered commands, a slot given up after 20 s, and
// detector reports that expire.
#include <chrono>
#include <future>

#include "loconet_fixture.h"
#include "test/test_clock.h"

namespace {

TEST_F(LocoNetTest, ElevenUnansweredCommandsInARowEndTheSender) {
  LoadDriver();
  ConnectAndStart();
  sim->setSilent(true);
  ManualClock clock;
  d.WriteCtrlDev(5, 1, 7, '@');
  ASSERT_TRUE(clock.AdvanceUntil([&] { return TraceHas("... Too many Control Errors!"); }, 20000));
  // The same switch request went out again and again, then nothing more.
  EXPECT_GE(Sent(0xB0).size(), 11u);
  EXPECT_TRUE(TraceHas("*** ERROR No Response for Device Cmd b0 at address 5 ***"));
  ASSERT_TRUE(clock.AdvanceUntil([&] { return TraceHas("... Sender thread stopped"); }, 1000));
  EXPECT_EQ(d.GoStop(0, 0, 0), 0u);
}

TEST_F(LocoNetTest, ASlotUnusedFor20SecondsIsRequestedAgainAndReportsExpire) {
  LoadDriver();
  ConnectAndStart();
  ManualClock clock;
  d.WriteLocoSpeed(3, 0x10, 0xFFFF, 0, nullptr);
  ASSERT_TRUE(clock.AdvanceUntil([&] { return Sent(0xA0).size() == 1; }, 3000));
  EXPECT_EQ(Sent(0xBF).size(), 1u);
  // Used again within 20 s: the slot is kept.
  plat::test::clock_advance(19000);
  d.WriteLocoSpeed(3, 0x20, 0xFFFF, 0, nullptr);
  ASSERT_TRUE(clock.AdvanceUntil([&] { return Sent(0xA0).size() == 2; }, 3000));
  EXPECT_EQ(Sent(0xBF).size(), 1u);
  // Unused for 20 s: requested again before the next command.
  plat::test::clock_advance(20001);
  d.WriteLocoSpeed(3, 0x30, 0xFFFF, 0, nullptr);
  ASSERT_TRUE(clock.AdvanceUntil([&] { return Sent(0xA0).size() == 3; }, 3000));
  EXPECT_EQ(Sent(0xBF).size(), 2u);

  // An occupied report not collected within 500 ms is gone.
  sim->sendInput(7, true);
  ASSERT_TRUE(WaitUntil([&] { return d.ChkFeedBack() == 1u; }));
  ASSERT_TRUE(clock.AdvanceUntil([&] { return d.ChkFeedBack() == 0u; }, 600));
  FeedbackRecord r{};
  EXPECT_EQ(d.GetFeedBack(&r), 0u);
}

TEST_F(LocoNetTest, StoppingWithADeadLineGivesUpAfterTwoSecondsAndEmptiesTheQueue) {
  LoadDriver();
  ConnectAndStart();
  d.WriteLocoSpeed(3, 0x10, 0xFFFF, 0, nullptr);
  ASSERT_TRUE(WaitSent(0xA0, 1));
  sim->setSilent(true);
  ManualClock clock;
  const DWORD start = timeGetTime();
  auto off = std::async(std::launch::async, [&] { return d.GoStop(0, 0, 0); });
  ASSERT_TRUE(clock.AdvanceUntil([&] { return off.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                 20000));
  EXPECT_EQ(off.get(), 1u);
  // Two waits for the queue (the stops, then the power off) of about 2 s each.
  EXPECT_GE(timeGetTime() - start, 4000u);
  // Given up, the commands are gone: nothing is sent again.
  const size_t sent = sim->messages().size();
  ASSERT_FALSE(clock.AdvanceUntil([&] { return sim->messages().size() > sent + 1; }, 1500));
}

}  // namespace
