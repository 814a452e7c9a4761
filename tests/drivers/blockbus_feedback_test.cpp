// Presence reports turned into feedback records, and the hand-out order.
#include <cstring>

#include "blockbus_fixture.h"

namespace {

class BlockBusFeedback : public BlockBusTest {
 protected:
  void SetUp() override {
    BlockBusTest::SetUp();
    // The boards must be in place before ConnectAndStart, because the driver looks for them while
    // connecting. They carry blocks 0 to 3 and detectors 17 to 24.
    sim->addPwmBoard(0);
    sim->addDetectorBoard(2);
    sim->addDeviceBoard(0);
    LoadDriver();
    ConnectAndStart();
  }
  // ChkFeedBack has the number of pending events in its low byte and removes none, so waiting here
  // leaves the records for GetFeedBack.
  bool WaitEvents(int n) {
    return WaitUntil([&] { return static_cast<int>(d.ChkFeedBack() & 0xFF) >= n; });
  }
};

TEST_F(BlockBusFeedback, NoEventLeavesTheRecordUntouched) {
  EXPECT_TRUE(WaitPolls(4));
  FeedbackRecord r;
  std::memset(&r, 0xAA, sizeof r);
  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 0u);
  const BYTE* b = reinterpret_cast<const BYTE*>(&r);
  for (size_t i = 0; i < sizeof r; ++i) EXPECT_EQ(b[i], 0xAA) << i;
  EXPECT_EQ(d.ChkFeedBack() & 0xFF, 0u);
}

TEST_F(BlockBusFeedback, OccupancyChangesComeBackAsRecords) {
  sim->setBlockOccupied(2, true);
  sim->setDetectorOccupied(24, true);  // detector board 2, bit 7
  // Both events must be pending before the first is taken, or the count of 2 and the slot order
  // would depend on the timing of the polls.
  ASSERT_TRUE(WaitEvents(2));

  FeedbackRecord r;
  std::memset(&r, 0xAA, sizeof r);
  DWORD before = timeGetTime();
  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 2u);  // same poll: the lower slot first
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.number, 2);
  EXPECT_EQ(r.state, 1);
  // The difference is read as signed so that it holds across a wrap of the clock: an event 5 ms
  // before the call gives 0xFFFFFFFB, which is -5.
  EXPECT_LE(static_cast<int>(r.eventTime - before), 0);
  // Only the driver's fields changed.
  const BYTE* b = reinterpret_cast<const BYTE*>(&r);
  // The driver may write bytes 0 to 3, 16, 17, 28 and 29; the others must keep the pattern.
  for (size_t i = 4; i < 16; ++i) EXPECT_EQ(b[i], 0xAA) << i;
  for (size_t i = 18; i < 28; ++i) EXPECT_EQ(b[i], 0xAA) << i;
  EXPECT_EQ(b[30], 0xAA);
  EXPECT_EQ(b[31], 0xAA);

  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 1u);
  EXPECT_EQ(r.kind, 0);
  // Detectors count from one, blocks from zero: board 2, bit 7 is detector 24, while the third
  // block is number 2.
  EXPECT_EQ(r.number, 24);
  EXPECT_EQ(r.state, 1);
  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 0u);

  sim->setBlockOccupied(2, false);
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 1u);
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.number, 2);
  EXPECT_EQ(r.state, 0);
}

TEST_F(BlockBusFeedback, PendingEventsCountDownOneByOne) {
  sim->setBlockOccupied(0, true);
  sim->setBlockOccupied(3, true);
  sim->setDetectorOccupied(17, true);
  ASSERT_TRUE(WaitEvents(3));
  FeedbackRecord r{};
  // The count includes the record being handed out, so the last event returns 1 and only an empty
  // queue returns 0.
  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 3u);
  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 2u);
  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 1u);
  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 0u);
}

TEST_F(BlockBusFeedback, BothNibblesOfAPwmByteCount) {
  sim->setPresenceByte(0, 0x21);  // bit 0 low nibble, bit 1 high nibble
  ASSERT_TRUE(WaitEvents(2));
  FeedbackRecord r{};
  d.GetFeedBack(&r);
  EXPECT_EQ(r.number, 0);
  d.GetFeedBack(&r);
  EXPECT_EQ(r.number, 1);
  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 0u);
}

TEST_F(BlockBusFeedback, ASecondChangeBeforeCollectionIsLost) {
  // The trace has to be on, as its text is the only sign here that the driver has seen the second
  // change.
  ASSERT_EQ(d.CtrlTrace("", 1), 1u);
  sim->setBlockOccupied(1, true);
  ASSERT_TRUE(WaitEvents(1));
  sim->setBlockOccupied(1, false);
  ASSERT_TRUE(WaitUntil([&] { return TraceText().find("Could not cancel Feed-back 1") != std::string::npos; }));
  FeedbackRecord r{};
  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 1u);
  // The record keeps the occupied state it was queued with; the release is not queued behind it.
  EXPECT_EQ(r.state, 1);
  EXPECT_EQ(d.GetFeedBack(&r) & 0xFF, 0u);
}

TEST_F(BlockBusFeedback, ModeBit7ReportsAnOccupiedBlockAfresh) {
  sim->setBlockOccupied(2, true);
  ASSERT_TRUE(WaitEvents(1));
  FeedbackRecord r{};
  ASSERT_EQ(d.GetFeedBack(&r) & 0xFF, 1u);
  sim->setDetectorOccupied(3, true);  // another event in between
  ASSERT_TRUE(WaitEvents(1));
  ASSERT_EQ(d.GetFeedBack(&r) & 0xFF, 1u);
  // Several polls must pass first, since a zero count right after collecting would prove nothing.
  EXPECT_TRUE(WaitPolls(6));
  EXPECT_EQ(d.ChkFeedBack() & 0xFF, 0u);  // an unchanged block is not reported again
  BlockListEntry e = MakeBlockListEntry(2, 0);
  // The 0x80 is the mode bit that makes the driver report block 2 again, though its presence has
  // not changed.
  d.WriteLocoSpeed(1, 0x10, 0x80, 1, &e);
  ASSERT_TRUE(WaitEvents(1));
  ASSERT_EQ(d.GetFeedBack(&r) & 0xFF, 1u);
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.number, 2);
  EXPECT_EQ(r.state, 1);
}

}  // namespace
