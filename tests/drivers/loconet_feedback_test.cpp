// What comes from the line: input reports as feedback records, the
// interface's own codes, garbage, and a power-off from the command station.
#include <cstring>
#include <memory>

#include "loconet_fixture.h"
#include "test/test_clock.h"

namespace {

using Bytes = std::vector<ln::Byte>;

TEST_F(LocoNetTest, InputReportsBecomeFeedbackRecordsOnce) {
  LoadDriver();
  ConnectAndStart();
  // Reports are handed out in the order they came: the clock stands still
  // but for 5 ms once each report is in (traced, and counted when it is a new
  // one), and none expires while the test waits for them.
  FrozenClock clock;
  auto report = [&](int n, bool occupied, DWORD count) {
    const std::string line = "Addr = " + std::to_string(n) + ", Status = " + (occupied ? "1" : "0");
    auto seen = [&] {
      const std::string t = TraceText();
      int times = 0;
      for (size_t at = t.find(line); at != std::string::npos; at = t.find(line, at + 1)) ++times;
      return times;
    };
    const int before = seen();
    sim->sendInput(n, occupied);
    EXPECT_TRUE(WaitUntil([&] { return seen() > before && d.ChkFeedBack() == count; })) << line;
    plat::test::clock_advance(5);
  };
  FeedbackRecord r{};
  EXPECT_EQ(d.GetFeedBack(&r), 0u);
  report(10, true, 1);
  report(10, true, 1);  // the same report again
  report(11, false, 1);  // a free report changes nothing
  report(267, true, 1);  // beyond the table: traced only
  report(0, true, 2);
  EXPECT_TRUE(TraceHas("<== SPONTANEOUS Detector code b2 at Addr = 267, Status = 1"));
  EXPECT_EQ(d.ChkFeedBack(), 2u);
  std::memset(&r, 0xEE, sizeof r);
  EXPECT_EQ(d.GetFeedBack(&r), 2u);
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(r.number, 11);  // index + 1
  EXPECT_EQ(r.state, 1);
  EXPECT_EQ(r.unused1[0], 0xEE);  // the rest is left as it was
  EXPECT_EQ(d.GetFeedBack(&r), 1u);
  EXPECT_EQ(r.number, 1);
  EXPECT_EQ(d.GetFeedBack(&r), 0u);
  // Reported again with no other event between: not handed out again.
  report(0, true, 1);
  report(33, true, 2);
  auto events = DrainFeedback();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 34);
}

TEST_F(LocoNetTest, GarbageBadChecksumsAndCutMessagesGiveNoEvent) {
  LoadDriver();
  ConnectAndStart();
  auto clock = std::make_unique<FrozenClock>();
  // All in one burst, with a good report at the end.
  sim->sendRaw({0x00, 0x7F, 0x12,                          // stray data bytes
                0xB2, 0x05, 0x10, 0x59,                    // wrong check byte
                0xB2, 0x07, 0x81,                          // cut short by a busy code
                0xE7, 0x0E, 0x05, 0x33, 0x03, 0x00, 0x00,  // cut short by the next message
                0x30, 0x01, 0x02, 0x93, 0x11, 0x22,        // the interface's own codes
                0xB2, 0x14, 0x10, 0x49});
  ASSERT_TRUE(WaitUntil([&] { return TraceHas("Addr = 40, Status = 1") && d.ChkFeedBack() == 1u; })) << TraceText();
  auto events = DrainFeedback();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 41);
  std::string t = TraceText();
  EXPECT_NE(t.find("<== UNKNOWN code 00 skipped"), std::string::npos);
  EXPECT_NE(t.find("<== *** CheckSum ERROR SPONTANEOUS Detector code b2 ***"), std::string::npos);
  EXPECT_NE(t.find("<== UNKNOWN ULNI 3 byte message 30, 01, 02"), std::string::npos);
  EXPECT_NE(t.find("<== UNKNOWN ULNI 3 byte message 93, 11, 22"), std::string::npos);
  EXPECT_EQ(t.find("Addr = 14,"), std::string::npos);  // the bad 0xB2 05 10 was not taken
  clock.reset();
  // The driver still runs the layout.
  d.WriteLocoSpeed(3, 0x10, 0x0020, 0, nullptr);
  EXPECT_TRUE(WaitSent(0xA2, 1));
}

TEST_F(LocoNetTest, APowerOffFromTheCommandStationLeavesTheTrackOffWithANotice) {
  LoadDriver();
  ConnectAndStart();
  d.WriteLocoSpeed(3, 0x40, 0x0020, 0, nullptr);
  ASSERT_TRUE(WaitSent(0xA2, 1));
  const int slot = sim->slotOf(3);
  ASSERT_EQ(sim->slot(slot).speed, 0x43);
  sim->clearMessages();
  sim->reportPowerOff();
  // The locomotive is stopped, so that it does not run off when power comes
  // back; power is not switched on again behind the user's back.
  ASSERT_TRUE(WaitSent(0xA0, 1));
  EXPECT_EQ(sim->slot(slot).speed, 0);
  EXPECT_TRUE(WaitUntil([&] { return NoticeShown("Track power switched off by the command station"); }));
  EXPECT_TRUE(TraceHas("<== POWER OFF: we must reinitialize"));
  // Orders are dropped while the layout is off...
  d.WriteLocoSpeed(3, 0x40, 0x0020, 0, nullptr);
  // ...until the user switches it on again.
  ASSERT_EQ(d.GoStop(1, 0, 0), 1u);
  EXPECT_TRUE(sim->powered());
  EXPECT_EQ(Sent(0x83).size(), 1u);
  EXPECT_EQ(Sent(0xA0).size(), 1u);
  EXPECT_FALSE(sim->powered() && Sent(0x83).size() > 1);
}

TEST_F(LocoNetTest, ABusyStationGetsTheCurrentCommandAgain) {
  LoadDriver();
  ConnectAndStart();
  d.WriteLocoSpeed(3, 0x40, 0x0020, 0, nullptr);
  ASSERT_TRUE(WaitSent(0xA2, 1));
  sim->clearMessages();
  sim->send({0x81});
  ASSERT_TRUE(WaitUntil([&] { return TraceHas("<== Master Busy message 81"); }));
  // The last locomotive command went less than 2 s ago: it is resent.
  ASSERT_TRUE(WaitSent(0xA2, 1));
  EXPECT_EQ(Sent(0xA2).size(), 1u);
  EXPECT_FALSE(TraceHas("POWER OFF"));
}

}  // namespace
