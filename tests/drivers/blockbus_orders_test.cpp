// Orders while the layout runs: block speeds with their polarity and mode,
// device orders with steady and pulsed outputs, and what is dropped.
#include <algorithm>

#include "blockbus_fixture.h"

namespace {

// Starts each test with known boards, the layout running and an empty frame list, so that counts
// and whole command sequences contain only what the test itself caused.
class BlockBusOrders : public BlockBusTest {
 protected:
  void SetUp() override {
    BlockBusTest::SetUp();
    sim->addPwmBoard(0);
    sim->addPwmBoard(1);
    sim->addDetectorBoard(0);
    sim->addDeviceBoard(0, 1);  // devices 0..3, pulsed outputs possible
    sim->addDeviceBoard(3, 2);  // devices 12..19, steady outputs only
    LoadDriver();
    ConnectAndStart();
    sim->clearFrames();
  }
  int CountTo(int address, int command) {
    // Frames() returns a copy, so both iterators must come from this one local vector.
    auto fs = Frames();
    return static_cast<int>(std::count_if(fs.begin(), fs.end(), [&](auto& f) {
      return f.target() == 0 && f.address() == address && f.command() == command;
    }));
  }
};

TEST_F(BlockBusOrders, BlockSpeedsReachTheirChannelsCodedByPolarity) {
  // The value is a quarter of the speed, with speeds above 128 folded back from 256, and polarity
  // 1 subtracts it from 64 within six bits. So 0x10 gives 4, or 64 - 4 = 0x3C with polarity 1;
  // 0x90 gives (256 - 144) / 4 = 0x1C; 0 with polarity 1 stays 0.
  struct Case {
    int speed, polarity, value;
  } cases[] = {
      {0x10, 0, 0x04}, {0x10, 1, 0x3C}, {0, 1, 0x00},   {4, 1, 0x3F},
      {124, 1, 0x21},  {128, 0, 0x20},  {0x90, 0, 0x1C}, {0xFC, 1, 0x3F},
  };
  // Case i goes to block i, so all eight results stay readable on channels of their own after the
  // last order.
  int block = 0;
  for (const auto& c : cases) {
    BlockListEntry e = MakeBlockListEntry(block, c.polarity);
    d.WriteLocoSpeed(1, c.speed, 0, 1, &e);
    ++block;
  }
  block = 0;
  for (const auto& c : cases) {
    EXPECT_TRUE(WaitUntil([&] { return sim->channelValue(block) == c.value; }))
        << "speed " << c.speed << " polarity " << c.polarity << ": " << sim->channelValue(block);
    EXPECT_EQ(sim->channelMode(block), MODE_STEADY);
    ++block;
  }
  // No command byte of 0xC0 or above ever went to a PWM channel.
  for (const auto& f : Frames()) {
    if (f.target() == 0 && f.address() < PWM_CHANNELS && f.command() >= BOARD_VALUE) {
      EXPECT_LT(f.command(), BOARD_VALUE_END);
    }
  }
}

TEST_F(BlockBusOrders, ASpeedFrameHasItsTwelveBytes) {
  BlockListEntry e = MakeBlockListEntry(5, 0);
  d.WriteLocoSpeed(1, 0x50, 0, 1, &e);
  ASSERT_TRUE(WaitUntil([&] { return sim->channelValue(5) == 0x14; }));
  const blocksim::Byte expected[12] = {'K', 'O', 'L', 'v', 0x06, 0x00, 0x01, 0x05, 0x94, 0x00, 0x00, 0x57};
  bool seen = false;
  // The command 0x94 is 0x80 plus the channel value, 0x50 / 4 = 0x14. Each matching frame
  // overwrites seen, so the last one decides, and without a match it stays false.
  for (const auto& f : Frames())
    if (f.address() == 5 && f.command() == 0x94) seen = std::equal(f.bytes, f.bytes + 12, expected);
  EXPECT_TRUE(seen);
}

TEST_F(BlockBusOrders, SecondPwmModeChangesTheModeBeforeTheSpeed) {
  BlockListEntry e = MakeBlockListEntry(6, 0);
  d.WriteLocoSpeed(2, 0x20, 0x02, 1, &e);
  ASSERT_TRUE(WaitUntil([&] { return sim->channelValue(6) == 8; }));
  EXPECT_EQ(sim->channelMode(6), MODE_SECOND_PWM);
  auto fs = Frames();
  std::vector<int> commands;
  for (const auto& f : fs)
    if (f.target() == 0 && f.address() == 6) commands.push_back(f.command());
  // Comparing the whole list fixes the order and also shows that nothing else went to the channel.
  // The speed byte is 0x80 + 0x20 / 4 = 0x88.
  EXPECT_EQ(commands, (std::vector<int>{BOARD_MODE_PREFIX, MODE_SECOND_PWM, 0x88}));
}

TEST_F(BlockBusOrders, SkippedAndForeignBlocksNeverReachTheBus) {
  // The top bit marks an entry to be skipped, so 0x80 | 5 must not reach channel 5. Blocks 113 and
  // 120 lie in 112 to 127, the detector boards' addresses.
  BlockListEntry list[] = {MakeBlockListEntry(0x80 | 5, 0), MakeBlockListEntry(113, 0),
                           MakeBlockListEntry(120, 1), MakeBlockListEntry(255, 0)};
  d.WriteLocoSpeed(1, 0x40, 0, 4, list);
  std::vector<BlockListEntry> many(128, MakeBlockListEntry(4, 0));
  d.WriteLocoSpeed(1, 0x40, 0, 128, many.data());  // 128 blocks: ignored
  // The absence of a frame cannot be waited for; six further polls give a wrongly accepted order
  // the time to appear.
  EXPECT_TRUE(WaitPolls(6));
  for (const auto& f : Frames()) {
    if (f.target() != 0) continue;
    EXPECT_FALSE(f.address() == 5 || f.address() == 4) << f.address();
    EXPECT_FALSE(f.address() >= 112 && f.address() < 128) << f.address();  // detector boards
  }
}

TEST_F(BlockBusOrders, UnchangedSpeedIsRepeatedOnlyEvery500Ms) {
  BlockListEntry e = MakeBlockListEntry(1, 0);
  d.WriteLocoSpeed(1, 0x10, 0, 1, &e);
  ASSERT_TRUE(WaitUntil([&] { return CountTo(1, 0x84) == 1; }));
  d.WriteLocoSpeed(1, 0x10, 0, 1, &e);  // same speed at once: not sent again
  EXPECT_TRUE(WaitPolls(4));
  EXPECT_EQ(CountTo(1, 0x84), 1);
  // Some time has already passed since the first send, so another 500 ms puts the next call beyond
  // the repeat interval.
  Sleep(500);
  d.WriteLocoSpeed(1, 0x10, 0, 1, &e);
  EXPECT_TRUE(WaitUntil([&] { return CountTo(1, 0x84) == 2; }));
}

// The engine repeats the same call every 10 ms: the repeat waits 500 ms
// from the speed's send, also when a slow mode change went before it.
TEST_F(BlockBusOrders, AnUnchangedSpeedAfterAModeChangeIsRepeatedOnlyEvery500Ms) {
  BlockListEntry e = MakeBlockListEntry(6, 0);
  sim->injectFault(blocksim::Fault::Slow, 2, 6);  // the prefix's and the mode's replies
  // The signed difference keeps the comparison right when the 32-bit millisecond counter wraps.
  // 1300 ms leaves room for the slowed mode change and then two sends 500 ms apart.
  for (DWORD end = timeGetTime() + 1300; static_cast<int>(timeGetTime() - end) < 0; Sleep(10))
    d.WriteLocoSpeed(2, 0x20, 0x02, 1, &e);
  std::vector<long> sends;
  for (const auto& f : Frames())
    if (f.target() == 0 && f.address() == 6 && f.command() == 0x88) sends.push_back(f.ms);
  ASSERT_GE(sends.size(), 2u);
  EXPECT_GE(CountTo(6, BOARD_MODE_PREFIX), 1);  // the mode changed first
  // The times are those recorded with the simulator's frames, so 10 ms are allowed for them to
  // differ from the driver's own timing.
  for (size_t i = 1; i < sends.size(); ++i) EXPECT_GE(sends[i] - sends[i - 1], 490) << "repeat " << i;
}

TEST_F(BlockBusOrders, DeviceOrdersSetTheOutputModeFirstWhenItChanges) {
  d.WriteCtrlDev(2, 1, 7, '@');  // steady output, device 2 = channel 130
  ASSERT_TRUE(WaitUntil([&] { return sim->channelValue(130) == 1; }));
  EXPECT_EQ(sim->channelMode(130), MODE_STEADY);
  d.WriteCtrlDev(2, 2, 7, '@');  // same mode: the command alone
  ASSERT_TRUE(WaitUntil([&] { return sim->channelValue(130) == 2; }));
  // Counted over both orders: a second mode change would have raised this to 2.
  EXPECT_EQ(CountTo(130, 3), 1);

  d.WriteCtrlDev(1, 2, 7, 'B');  // a 200 ms pulse on a board that can pulse
  ASSERT_TRUE(WaitUntil([&] { return sim->channelValue(129) == 2; }));
  // The letter 'B' is 0x42 in ASCII, so the mode set on the channel is the order's own letter.
  EXPECT_EQ(sim->channelMode(129), 0x42);
  std::vector<int> commands;
  for (const auto& f : Frames())
    if (f.target() == 0 && f.address() == 129) commands.push_back(f.command());
  // The board is asked for its identity before a pulsed mode is set; then come the prefix, the
  // mode and the state as 0x80 + 2.
  EXPECT_EQ(commands, (std::vector<int>{BOARD_ID, BOARD_MODE_PREFIX, 0x42, 0x82}));
}

TEST_F(BlockBusOrders, QueuedDeviceOrdersGoBeforeTheBlockOrders) {
  for (int dev = 0; dev < 3; ++dev) d.WriteCtrlDev(1 + dev, 1, 7, '@');
  BlockListEntry e = MakeBlockListEntry(4, 0);
  d.WriteLocoSpeed(1, 0x08, 0, 1, &e);
  ASSERT_TRUE(WaitUntil([&] { return sim->channelValue(4) == 2; }));
  // Only value commands are collected. The identity and mode frames that may precede a device's
  // value would otherwise blur the order between channels.
  std::vector<int> order;
  for (const auto& f : Frames())
    if (f.target() == 0 && f.command() >= BOARD_VALUE && f.command() < BOARD_VALUE_END) order.push_back(f.address());
  EXPECT_EQ(order, (std::vector<int>{129, 130, 131, 4}));
}

TEST_F(BlockBusOrders, PulsedOrdersToASteadyBoardAreDroppedUntilASteadyOrder) {
  d.WriteCtrlDev(12, 1, 7, 'D');  // the double board cannot pulse
  // Device 12 is channel 128 + 12 = 140. The identity request shows that the driver has looked at
  // the board, so the next order meets a known answer.
  ASSERT_TRUE(WaitUntil([&] { return CountTo(140, BOARD_ID) == 1; }));
  d.WriteCtrlDev(12, 2, 7, 'D');  // unchanged mode: dropped without asking
  EXPECT_TRUE(WaitPolls(6));
  EXPECT_EQ(CountTo(140, BOARD_ID), 1);
  // Neither pulsed order got through, so the channel still reads -1.
  EXPECT_EQ(sim->channelValue(140), -1);
  // The changed mode letter lifts the block: the same device and state as before now go out.
  d.WriteCtrlDev(12, 2, 7, '@');
  ASSERT_TRUE(WaitUntil([&] { return sim->channelValue(140) == 2; }));
  EXPECT_EQ(sim->channelMode(140), MODE_STEADY);
}

TEST_F(BlockBusOrders, InvalidDeviceOrdersAreDropped) {
  d.WriteCtrlDev(2, 3, 7, '@');      // state 3
  d.WriteCtrlDev(124, 1, 7, '@');    // beyond the last device
  d.WriteCtrlDev(0xFFFF, 1, 7, '@');  // "no address"
  d.WriteCtrlDev(-1, 1, 7, '@');
  EXPECT_TRUE(WaitPolls(6));
  // Device channels start at 128, so a frame to one of them would betray an order that got
  // through. Device 124 would have been channel 252.
  for (const auto& f : Frames()) EXPECT_FALSE(f.target() == 0 && f.address() >= 128) << f.address();
}

TEST_F(BlockBusOrders, OrdersWhileStoppedAreIgnored) {
  ASSERT_EQ(d.GoStop(0, 0, 0), 1u);
  sim->clearFrames();
  BlockListEntry e = MakeBlockListEntry(2, 0);
  d.WriteLocoSpeed(1, 0x40, 0, 1, &e);
  d.WriteCtrlDev(2, 1, 7, '@');
  // Polling has ended with the layout, so WaitPolls would run into its timeout here; a fixed pause
  // takes its place. The empty list below covers presence polls as well as orders.
  Sleep(300);
  EXPECT_TRUE(Frames().empty());
}

TEST_F(BlockBusOrders, LocoStopSendsSpeedZeroToTheBlocks) {
  BlockListEntry e = MakeBlockListEntry(3, 1);
  d.WriteLocoSpeed(1, 0x40, 0, 1, &e);
  // Speed 0x40 is 16, and polarity 1 makes it 64 - 16 = 0x30. Seeing this value first proves that
  // the later 0 comes from the stop.
  ASSERT_TRUE(WaitUntil([&] { return sim->channelValue(3) == 0x30; }));
  d.WriteLocoStop(1, 0, 1, &e);
  EXPECT_TRUE(WaitUntil([&] { return sim->channelValue(3) == 0; }));
}

}  // namespace
