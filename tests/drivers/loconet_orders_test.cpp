// Locomotives and switches through the exports, as the simulated command
// station sees them.
#include "loconet_fixture.h"

namespace {

using Bytes = std::vector<ln::Byte>;

Bytes Msg(Bytes body) {
  body.push_back(ln::Checksum(body.data(), body.size()));
  return body;
}

TEST_F(LocoNetTest, ALocomotiveGetsItsSlotThenSpeedDirectionAndFunctions) {
  LoadDriver();
  ConnectAndStart();
  d.WriteLocoSpeed(3, 0x10, 0x0020, 0, nullptr);  // step 4 forward
  ASSERT_TRUE(WaitSent(0xA2, 1));
  const int slot = sim->slotOf(3);
  ASSERT_GT(slot, 0);
  const auto s = static_cast<ln::Byte>(slot);
  EXPECT_EQ(Sent(0xBF)[0].bytes, (Bytes{0xBF, 0x00, 0x03, 0x43}));
  auto spd = Sent(0xA0), dirf = Sent(0xA1), snd = Sent(0xA2);
  ASSERT_EQ(spd.size(), 1u);
  EXPECT_EQ(spd[0].bytes, Msg({0xA0, s, 19}));
  EXPECT_EQ(dirf[0].bytes, Msg({0xA1, s, 0x20}));
  EXPECT_EQ(snd[0].bytes, Msg({0xA2, s, 0x00}));

  // Functions alone: the last speed again with the new word; F12 gives no
  // byte with bit 7 set.
  const long queued = sim->elapsed();
  d.WriteLocoSpefct(3, 0x8021, 0, 0);
  ASSERT_TRUE(WaitSent(0xA2, 2));
  EXPECT_EQ(Sent(0xA0).back().bytes, Msg({0xA0, s, 19}));
  EXPECT_EQ(Sent(0xA1).back().bytes, Msg({0xA1, s, 0x30}));
  EXPECT_EQ(Sent(0xA2).back().bytes, Msg({0xA2, s, 0x00}));
  EXPECT_EQ(Sent(0xBF).size(), 1u);  // the slot is kept
  // The functions are due 50 and 75 ms after the speed.
  EXPECT_GE(Sent(0xA1).back().ms - queued, 50);
  EXPECT_GE(Sent(0xA2).back().ms - queued, 75);

  // A second locomotive, then the layout off: both stop, functions untouched.
  d.WriteLocoSpeed(300, 0x40, 0xFFFF, 0, nullptr);
  ASSERT_TRUE(WaitSent(0xA0, 3));
  EXPECT_EQ(Sent(0xBF)[1].bytes, (Bytes{0xBF, 0x02, 0x2C, 0x6E}));
  const auto s300 = static_cast<ln::Byte>(sim->slotOf(300));
  EXPECT_EQ(Sent(0xA0).back().bytes, Msg({0xA0, s300, 0x43}));
  const size_t functions = Sent(0xA1).size();
  sim->clearMessages();
  ASSERT_EQ(d.GoStop(0, 0, 0), 1u);
  auto all = sim->messages();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].bytes, (Bytes{0x82, 0x7D}));
  EXPECT_EQ(sim->slot(s).speed, 0);
  EXPECT_EQ(sim->slot(s300).speed, 0);
  EXPECT_EQ(Sent(0xA1).size() + functions, functions);

  // Orders while off, and with no address, are dropped.
  sim->clearMessages();
  d.WriteLocoSpeed(3, 0x20, 0x0020, 0, nullptr);
  ASSERT_EQ(d.GoStop(1, 0, 0), 1u);
  d.WriteLocoSpeed(0, 0x20, 0x0020, 0, nullptr);
  d.WriteLocoSpeed(65535, 0x20, 0x0020, 0, nullptr);
  d.WriteLocoSpeed(5, 0x08, 0xFFFF, 0, nullptr);
  ASSERT_TRUE(WaitSent(0xA0, 1));
  for (const auto& m : sim->messages()) EXPECT_NE(m.opcode(), 0xA1);
  EXPECT_EQ(Sent(0xA0).size(), 1u);
}

TEST_F(LocoNetTest, ReversingStopsThenSendsTheNewDirectionASecondLater) {
  LoadDriver();
  ConnectAndStart();
  ManualClock clock;
  d.WriteLocoSpeed(7, 0x20, 0x0020, 0, nullptr);
  ASSERT_TRUE(WaitSent(0xA2, 1));
  sim->clearMessages();
  const long queued = sim->elapsed();
  d.WriteLocoRear(7, 0x0000, 0, nullptr);
  ASSERT_TRUE(WaitSent(0xA1, 1, 5000));
  auto spd = Sent(0xA0), dirf = Sent(0xA1);
  const auto s = static_cast<ln::Byte>(sim->slotOf(7));
  EXPECT_EQ(spd[0].bytes, Msg({0xA0, s, 0}));
  EXPECT_EQ(dirf[0].bytes, Msg({0xA1, s, 0}));
  EXPECT_GE(dirf[0].ms - queued, 1000);
}

TEST_F(LocoNetTest, SwitchesArePulsedAndOutPermuteSwapsTheOutputs) {
  struct Case {
    const char* permute;  // null: no value
    ln::Byte on, off;     // byte 2 of the two messages for green
  } cases[] = {{nullptr, 0x30, 0x20}, {"yes", 0x10, 0x00}, {"YES", 0x10, 0x00}, {"yes ", 0x30, 0x20}, {"", 0x30, 0x20}};
  LoadDriver();
  long queued = 0;
  for (const auto& c : cases) {
    SetOutPermute(c.permute);
    ConnectAndStart();  // the value is read as the tables are cleared
    sim->clearMessages();
    {
      ManualClock clock;
      queued = sim->elapsed();
      d.WriteCtrlDev(12, 1, 7, 'B');  // green, pulse 200 ms
      ASSERT_TRUE(WaitSent(0xB0, 2));
    }
    auto sw = Sent(0xB0);
    EXPECT_EQ(sw[0].bytes, Msg({0xB0, 0x0C, c.on})) << (c.permute ? c.permute : "none");
    EXPECT_EQ(sw[1].bytes, Msg({0xB0, 0x0C, c.off}));
    EXPECT_GE(sw[1].ms - queued, 200);
    d.StopCtx();
  }
  // Red on switch 300; a state other than 1 or 2 and modes outside "@".."H"
  // send nothing.
  SetOutPermute(nullptr);
  ConnectAndStart();
  sim->clearMessages();
  ManualClock clock;
  queued = sim->elapsed();
  d.WriteCtrlDev(12, 0, 7, 'B');
  d.WriteCtrlDev(12, 1, 12, 0);
  d.WriteCtrlDev(12, 1, 7, 'I');
  d.WriteCtrlDev(256, 1, 7, 'B');
  d.WriteCtrlDev(300 - 256 + 200, 2, 7, '@');
  ASSERT_TRUE(WaitSent(0xB0, 2));
  auto sw = Sent(0xB0);
  ASSERT_EQ(sw.size(), 2u);
  EXPECT_EQ(sw[0].bytes, Msg({0xB0, 244 & 0x7F, 0x11}));
  EXPECT_EQ(sw[1].bytes, Msg({0xB0, 244 & 0x7F, 0x01}));
  EXPECT_GE(sw[1].ms - queued, 400);  // "@": 400 ms
}

TEST_F(LocoNetTest, ARefusedSlotRequestDropsTheCommand) {
  LoadDriver();
  ConnectAndStart();
  ManualClock clock;
  sim->setRefuseSlots(true);
  d.WriteLocoSpeed(9, 0x10, 0xFFFF, 0, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return TraceHas("*** ERROR NO MORE SLOT for Loco 9 ***"); }));
  EXPECT_TRUE(Sent(0xA0).empty());
  // It left its queue: with slots again, the next order goes out alone.
  sim->setRefuseSlots(false);
  d.WriteLocoSpeed(9, 0x20, 0xFFFF, 0, nullptr);
  ASSERT_TRUE(WaitSent(0xA0, 1));
  EXPECT_EQ(Sent(0xA0).size(), 1u);
  EXPECT_EQ(sim->slot(sim->slotOf(9)).speed, 0x23);
}

}  // namespace
