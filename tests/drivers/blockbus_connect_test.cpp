// Connecting to the block-module interface: the search, board detection,
// switching the layout on and off, closing, and a failed search.
#include <algorithm>

#include "blockbus_fixture.h"

namespace {

// The addresses asked for their identification, in order; a request tried
// again (a reply late on a loaded machine) counts once.
std::vector<int> IdQueries(const std::vector<blocksim::Frame>& frames) {
  std::vector<int> out;
  for (const auto& f : frames)
    if (f.target() == 0 && f.command() == BOARD_ID && (out.empty() || out.back() != f.address()))
      out.push_back(f.address());
  return out;
}

TEST_F(BlockBusTest, OpenCtxFindsTheInterfaceAndItsBoards) {
  sim->addPwmBoard(0);
  sim->addPwmBoard(2);
  sim->addDetectorBoard(1);
  sim->addDeviceBoard(0, 1);
  sim->addDeviceBoard(3, 2);
  LoadDriver();
  EXPECT_EQ(Connect(), SIM_COM);

  auto frames = Orders();
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(Key(frames[0]), (FrameKey{1, 255, IF_IDENTIFY, 2}));  // identify
  EXPECT_EQ(Key(frames[1]), (FrameKey{1, 255, IF_OPEN, 0}));
  EXPECT_EQ(Key(frames[2]), (FrameKey{1, 255, IF_POWER_OFF, 2}));
  EXPECT_EQ(Key(frames[3]), (FrameKey{1, 255, IF_DETECT, 2}));
  EXPECT_EQ(Key(frames.back()), (FrameKey{1, 255, IF_POWER_ON, 2}));

  // Every PWM base channel, every detector board, every device board but
  // the second half of the double one.
  std::vector<int> expected;
  for (int k = 0; k < 28; ++k) expected.push_back(4 * k);
  for (int a = 112; a < 128; ++a) expected.push_back(a);
  for (int k = 0; k < 31; ++k)
    if (k != 4) expected.push_back(128 + 4 * k);
  EXPECT_EQ(IdQueries(frames), expected);

  std::string notices = Notices();
  for (const char* text :
       {"Kolvane USB interface found on virtual port COM5", "A PWM board has been found at address 0",
        "A PWM board has been found at address 2", "A DETECTOR board has been found at address 1",
        "A Device Controller board found at address 0", "A DOUBLE Device Controller board found at 3 and 4"})
    EXPECT_NE(notices.find(text), std::string::npos) << text;
  EXPECT_EQ(notices.find("No "), std::string::npos) << notices;
  EXPECT_TRUE(sim->powered());
}

TEST_F(BlockBusTest, OpenCtxWithoutInterfaceFailsWithItsNotice) {
  sim->setWrongIdentity(true);  // something else answers on COM5
  LoadDriver();
  HANDLE h = reinterpret_cast<HANDLE>(1);
  DWORD r = d.OpenCtx(-1, 0, 0, &h);
  EXPECT_EQ(r & 0xFFFF, OPENCTX_FAILED);
  EXPECT_EQ(h, nullptr);
  EXPECT_TRUE(NoticeShown("No USB COM responding"));
  // Four probes of two tries each (a retry count of 0 counts as 1).
  EXPECT_EQ(sim->identifyCount(), 8);
  EXPECT_EQ(d.GoStop(1, 0, 0), 0u);
}

TEST_F(BlockBusTest, TheSearchGoesFromCom3ToCom24ThenCom1AndCom2) {
  sim = std::make_unique<blocksim::BusSimulator>(2);
  ASSERT_TRUE(sim->ok());
  sim->addPwmBoard(0);
  sim->addDetectorBoard(0);
  sim->addDeviceBoard(0);
  LoadDriver();
  DWORD start = timeGetTime();
  HANDLE h = nullptr;
  EXPECT_EQ(d.OpenCtx(-1, 1, 0, &h) & 0xFFFF, 2u);
  // 23 ports tried before, 40 ms apart.
  EXPECT_GE(timeGetTime() - start, 22u * 40u);
}

TEST_F(BlockBusTest, OpenCtxTakesTheGivenPortWhenTheInterfaceAnswersThere) {
  sim->addPwmBoard(0);
  sim->addDetectorBoard(0);
  sim->addDeviceBoard(0);
  LoadDriver();
  HANDLE h = nullptr;
  EXPECT_EQ(d.OpenCtx(SIM_COM, 2, 0, &h) & 0xFFFF, DWORD(SIM_COM));
  EXPECT_NE(h, nullptr);
  EXPECT_EQ(sim->identifyCount(), 1);
}

TEST_F(BlockBusTest, GoStopPowersTheLayoutUpAndDownWithItsFrames) {
  sim->addPwmBoard(0);
  sim->addDetectorBoard(0);
  sim->addDeviceBoard(0);
  LoadDriver();
  ASSERT_EQ(Connect(), SIM_COM);
  sim->clearFrames();

  ASSERT_EQ(d.GoStop(1, 0, 0), 1u);
  std::vector<FrameKey> start;
  for (const auto& f : Orders()) start.push_back(Key(f));
  std::vector<FrameKey> expectedStart = {
      {0, 128, BOARD_MODE_PREFIX, 1}, {0, 128, MODE_STEADY, 1}, {0, 128, 0x81, 1}, {1, 255, IF_POWER_OFF, 2}, {1, 255, IF_POWER_ON, 2}};
  EXPECT_EQ(start, expectedStart);
  EXPECT_TRUE(sim->powered());
  EXPECT_EQ(sim->channelValue(128), 1);  // the main relay
  // The presence table is polled while the layout runs.
  EXPECT_TRUE(sim->waitFor([](auto& fs) { return std::count_if(fs.begin(), fs.end(), [](auto& f) {
                                                   return f.command() == IF_PRESENCE;
                                                 }) >= 4; },
                           5000));

  sim->clearFrames();
  EXPECT_EQ(d.GoStop(1, 1, 0), 1u);  // already on: nothing sent
  EXPECT_TRUE(Orders().empty());

  sim->clearFrames();
  ASSERT_EQ(d.GoStop(0, 0, 0), 1u);
  std::vector<FrameKey> stop;
  for (const auto& f : Orders()) stop.push_back(Key(f));
  std::vector<FrameKey> expectedStop = {{1, 255, IF_POWER_OFF, 2}, {0, 255, BOARD_VALUE, 0}, {1, 255, IF_POWER_OFF, 2},
                                        {0, 255, BOARD_VALUE, 0}, {0, 128, BOARD_MODE_PREFIX, 1},    {0, 128, MODE_STEADY, 1},
                                        {0, 128, 0x80, 1}};
  EXPECT_EQ(stop, expectedStop);
  EXPECT_FALSE(sim->powered());

  sim->clearFrames();
  EXPECT_EQ(d.GoStop(0, 0, 0), 1u);  // already off
  Sleep(200);
  EXPECT_TRUE(Frames().empty());
}

TEST_F(BlockBusTest, GoStopWithCheckDetectsTheBoardsWithoutFoundNotices) {
  sim->addPwmBoard(1);
  sim->addDetectorBoard(0);
  sim->addDeviceBoard(0);
  LoadDriver();
  ASSERT_EQ(Connect(), SIM_COM);
  size_t before = Notices().size();
  sim->clearFrames();
  ASSERT_EQ(d.GoStop(1, 1, 0), 1u);
  std::string later = Notices().substr(before);
  EXPECT_EQ(later, "Checking for the Module Presence...\n");
  EXPECT_EQ(IdQueries(Orders()).size(), 28u + 16u + 31u);
}

TEST_F(BlockBusTest, StopCtxStopsTheLayoutFirstAndThenGoesQuiet) {
  sim->addPwmBoard(0);
  sim->addDetectorBoard(0);
  sim->addDeviceBoard(0);
  LoadDriver();
  ASSERT_EQ(Connect(), SIM_COM);
  ASSERT_EQ(Connect(), SIM_COM);  // a second connect starts no second tick
  ASSERT_EQ(d.GoStop(1, 0, 0), 1u);
  sim->clearFrames();
  d.StopCtx();
  auto orders = Orders();
  ASSERT_FALSE(orders.empty());
  EXPECT_TRUE(std::any_of(orders.begin(), orders.end(),
                          [](auto& f) { return Key(f) == FrameKey{0, 255, BOARD_VALUE, 0}; }));
  sim->clearFrames();
  Sleep(300);
  EXPECT_TRUE(Frames().empty());
  // The port is free again.
  EXPECT_TRUE(PortIsFree());
}

// With a main window, the reply, presence and reconnection timers are window
// timers of its thread, served while that thread dispatches its messages.
TEST_F(BlockBusTest, WithAMainWindowItsThreadServesTheReplies) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "BlockBusTestMain";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND main = CreateWindowExA(0, "BlockBusTestMain", "main", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                              nullptr, wc.hInstance, nullptr);
  ASSERT_NE(main, nullptr);
  sim->addPwmBoard(0);
  sim->addDetectorBoard(0);
  sim->addDeviceBoard(0);
  LoadDriver(main);
  ConnectAndStart();
  d.WriteCtrlDev(1, 1, 7, '@');
  EXPECT_TRUE(PumpUntil([&] { return sim->channelValue(129) == 1; }));
  sim->setDetectorOccupied(2, true);
  EXPECT_TRUE(PumpUntil([&] { return (d.ChkFeedBack() & 0xFF) == 1; }));
  // Both kinds of presence poll keep coming while the thread pumps.
  sim->clearFrames();
  EXPECT_TRUE(PumpUntil([&] {
    auto fs = Frames();
    return std::count_if(fs.begin(), fs.end(), [](auto& f) { return f.command() == IF_PRESENCE; }) >= 6;
  }));
  UnloadDriver();
  DestroyWindow(main);
}

}  // namespace
