// Serial ports against a simulated peer on a pseudo-terminal: the peer holds
// the master end, the port under test is COM7 mapped through win.ini.
#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test/testapi.h"

namespace {

using Bytes = std::vector<BYTE>;
using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point t) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

class CommPort : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kolv-comm-XXXXXX";
    home_ = mkdtemp(tmpl);
    if (const char* old = getenv("KOLV_PLATFORM_HOME")) old_home_ = old, had_home_ = true;
    setenv("KOLV_PLATFORM_HOME", home_.c_str(), 1);
    char path[256] = {};
    peer_ = TestCommOpenPeer(7, path, sizeof path);
    ASSERT_GE(peer_, 0);
    slave_ = path;
  }
  void TearDown() override {
    for (HANDLE h : handles_) CloseHandle(h);
    if (peer_ >= 0) ::close(peer_);
    for (HANDLE e : events_) CloseHandle(e);
    if (had_home_) setenv("KOLV_PLATFORM_HOME", old_home_.c_str(), 1);
    else unsetenv("KOLV_PLATFORM_HOME");
    std::filesystem::remove_all(home_);
  }

  HANDLE open(const char* name = "\\\\.\\COM7", bool overlapped = false) {
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) handles_.push_back(h);
    return h;
  }
  void close(HANDLE h) {
    std::erase(handles_, h);
    EXPECT_TRUE(CloseHandle(h));
  }
  HANDLE event() {
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    events_.push_back(e);
    return e;
  }

  static void set_timeouts(HANDLE h, DWORD interval, DWORD mult, DWORD constant, DWORD wmult = 0, DWORD wconst = 0) {
    COMMTIMEOUTS t{interval, mult, constant, wmult, wconst};
    ASSERT_TRUE(SetCommTimeouts(h, &t));
  }
  // The DCB both drivers set: 115200 8N1, no flow control, every special
  // character 0, abort on error.
  static DCB driver_dcb(HANDLE h) {
    DCB d{};
    EXPECT_TRUE(GetCommState(h, &d));
    d.BaudRate = CBR_115200;
    d.fBinary = 1;
    d.fParity = 0;
    d.Parity = NOPARITY;
    d.ByteSize = 8;
    d.StopBits = ONESTOPBIT;
    d.fOutxCtsFlow = d.fOutxDsrFlow = 0;
    d.fDtrControl = DTR_CONTROL_DISABLE;
    d.fRtsControl = RTS_CONTROL_DISABLE;
    d.fDsrSensitivity = 0;
    d.fTXContinueOnXoff = 1;
    d.fOutX = d.fInX = 0;
    d.fErrorChar = d.fNull = 0;
    d.fAbortOnError = 1;
    d.XonLim = 2048;
    d.XoffLim = 512;
    d.XonChar = d.XoffChar = d.ErrorChar = d.EofChar = d.EvtChar = 0;
    return d;
  }

  void peer_write(const Bytes& b) { ASSERT_EQ(::write(peer_, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
  // Reads until n bytes came or `ms` passed.
  Bytes peer_read(size_t n, int ms = 5000) {
    Bytes out;
    auto t0 = Clock::now();
    while (out.size() < n && ms_since(t0) < ms) {
      pollfd p{peer_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      BYTE buf[4096];
      ssize_t k = ::read(peer_, buf, std::min(sizeof buf, n - out.size()));
      if (k > 0) out.insert(out.end(), buf, buf + k);
    }
    return out;
  }
  Bytes read_port(HANDLE h, DWORD n, BOOL* ok = nullptr) {
    Bytes b(n);
    DWORD got = 0;
    BOOL r = ReadFile(h, b.data(), n, &got, nullptr);
    if (ok) *ok = r;
    b.resize(got);
    return b;
  }

  std::string home_, old_home_, slave_;
  bool had_home_ = false;
  int peer_ = -1;
  std::vector<HANDLE> handles_, events_;
};

Bytes all_bytes() {
  Bytes b(256);
  for (int i = 0; i < 256; ++i) b[i] = static_cast<BYTE>(i);
  return b;
}

TEST_F(CommPort, EveryByteValuePassesUnchangedBothWays) {
  HANDLE h = open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Even a DCB asking for XON/XOFF leaves the line raw.
  DCB d = driver_dcb(h);
  d.fOutX = d.fInX = 1;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  ASSERT_TRUE(SetCommState(h, &d));
  set_timeouts(h, 100, 0, 5000);

  DWORD n = 0;
  Bytes b = all_bytes();
  ASSERT_TRUE(WriteFile(h, b.data(), 256, &n, nullptr));
  EXPECT_EQ(n, 256u);
  EXPECT_EQ(peer_read(256), b);

  peer_write(b);
  BOOL ok = FALSE;
  Bytes got = read_port(h, 256, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(got, b);
  EXPECT_TRUE(peer_read(1, 100).empty());  // nothing echoed back to the peer
}

// Waits until the port's input queue holds n bytes.
bool queued(HANDLE h, size_t n) {
  return plat::test::wait_until([&] {
    COMSTAT st{};
    DWORD errors = 0;
    return ClearCommError(h, &errors, &st) && st.cbInQue >= n;
  });
}

TEST_F(CommPort, TimeoutsAsDocumented) {
  HANDLE h = open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Bytes frame = {'K', 'O', 'L', 'v', 'A', 0x02, 0x00, 0x0A, 0x0D, 0x11, 0x82};

  // MAXDWORD/0/0: at once with what is there, even nothing.
  set_timeouts(h, MAXDWORD, 0, 0);
  BOOL ok = FALSE;
  EXPECT_TRUE(read_port(h, 100, &ok).empty());
  EXPECT_TRUE(ok);
  peer_write(frame);
  Bytes got;
  for (int i = 0; i < 500 && got.size() < frame.size(); ++i) {
    Bytes part = read_port(h, 100);
    got.insert(got.end(), part.begin(), part.end());
    if (got.size() < frame.size()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(got, frame);

  // 1 ms between bytes: a frame comes back as soon as the line is quiet,
  // long before the total time-out.
  set_timeouts(h, 1, 1, 5000);
  peer_write(frame);
  ASSERT_TRUE(queued(h, frame.size()));
  auto t0 = Clock::now();
  EXPECT_EQ(read_port(h, 52, &ok), frame);
  EXPECT_TRUE(ok);
  EXPECT_LT(ms_since(t0), 2500);

  // The block-bus driver's 1/1/1: a reply that came is read whole; when
  // nothing comes, the read ends with nothing.
  set_timeouts(h, 1, 1, 1);
  peer_write(frame);
  ASSERT_TRUE(queued(h, frame.size()));
  EXPECT_EQ(read_port(h, 52, &ok), frame);
  EXPECT_TRUE(read_port(h, 52, &ok).empty());
  EXPECT_TRUE(ok);

  // MAXDWORD/MAXDWORD/c: waits for the first bytes only.
  set_timeouts(h, MAXDWORD, MAXDWORD, 5000);
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer_write({1, 2, 3});
  });
  t0 = Clock::now();
  EXPECT_EQ(read_port(h, 100, &ok), (Bytes{1, 2, 3}));
  later.join();
  EXPECT_LT(ms_since(t0), 2500);

  // Total time-out only: what came when it expires.
  set_timeouts(h, 0, 0, 100);
  peer_write({9, 8});
  t0 = Clock::now();
  EXPECT_EQ(read_port(h, 10, &ok), (Bytes{9, 8}));
  EXPECT_TRUE(ok);
  EXPECT_GE(ms_since(t0), 90);

  // No time-outs: the read waits for every byte asked for.
  set_timeouts(h, 0, 0, 0);
  std::thread slow([&] {
    peer_write({4, 5});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peer_write({6, 7});
  });
  EXPECT_EQ(read_port(h, 4, &ok), (Bytes{4, 5, 6, 7}));
  slow.join();
}

// Line time-outs are real time: a test that drives the layer's clock by hand
// does not hold reads up.
TEST_F(CommPort, TimeoutsRunOnRealTimeUnderAManualClock) {
  HANDLE h = open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  plat::test::clock_manual(70000000);
  set_timeouts(h, 0, 0, 50);
  BOOL ok = FALSE;
  EXPECT_TRUE(read_port(h, 10, &ok).empty());
  EXPECT_TRUE(ok);
  plat::test::clock_real();
}

TEST_F(CommPort, WriteThatCannotFinishReturnsWhatWasWrittenAtTheTimeout) {
  HANDLE h = open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  set_timeouts(h, 0, 0, 0, 0, 200);
  Bytes big(1 << 20, 0x55);  // more than the terminal holds; the peer reads nothing
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, big.data(), static_cast<DWORD>(big.size()), &n, nullptr));
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, big.size());
  DWORD errors = 0;
  COMSTAT st{};
  EXPECT_TRUE(ClearCommError(h, &errors, &st));
  EXPECT_EQ(errors, 0u);
}

TEST_F(CommPort, OverlappedReadsWritesAndEvents) {
  HANDLE h = open("COM7", true);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  set_timeouts(h, MAXDWORD, 0, 0);
  ASSERT_TRUE(SetCommMask(h, EV_RXCHAR | EV_TXEMPTY));
  DWORD mask = 0;
  ASSERT_TRUE(GetCommMask(h, &mask));
  EXPECT_EQ(mask, static_cast<DWORD>(EV_RXCHAR | EV_TXEMPTY));

  BYTE buf[64];
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // an overlapped handle wants an OVERLAPPED
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // A wait stays pending until a byte arrives; a second one is refused.
  OVERLAPPED ov{};
  ov.hEvent = event();
  mask = 0xDEAD;
  ASSERT_FALSE(WaitCommEvent(h, &mask, &ov));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
  DWORD mask2 = 0;
  OVERLAPPED ov2{};
  EXPECT_FALSE(WaitCommEvent(h, &mask2, &ov2));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  peer_write({0x81, 0x7E, 0x0A});
  ASSERT_EQ(WaitForSingleObject(ov.hEvent, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetOverlappedResult(h, &ov, &n, FALSE));
  EXPECT_EQ(mask, static_cast<DWORD>(EV_RXCHAR));

  // With MAXDWORD/0/0 an overlapped read completes at once.
  OVERLAPPED rov{};
  rov.hEvent = event();
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, &rov));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(WaitForSingleObject(rov.hEvent, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(GetOverlappedResult(h, &rov, &n, TRUE));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(buf[0], 0x81);

  // A write completes, and the drained output is remembered until the next wait.
  OVERLAPPED wov{};
  wov.hEvent = event();
  BYTE msg[] = {0xBC, 0x00, 0x00, 0x43};
  if (!WriteFile(h, msg, 4, &n, &wov)) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_TRUE(GetOverlappedResult(h, &wov, &n, TRUE));
  }
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(peer_read(4), Bytes(msg, msg + 4));
  ResetEvent(ov.hEvent);
  EXPECT_TRUE(WaitCommEvent(h, &mask, &ov));
  EXPECT_EQ(mask, static_cast<DWORD>(EV_TXEMPTY));

  // A read that must wait for its bytes stays pending, then completes.
  set_timeouts(h, 0, 0, 0);
  ASSERT_FALSE(ReadFile(h, buf, 2, &n, &rov));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  peer_write({0x42});
  EXPECT_FALSE(GetOverlappedResult(h, &rov, &n, FALSE));
  peer_write({0x43});
  ASSERT_TRUE(GetOverlappedResult(h, &rov, &n, TRUE));
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(buf[1], 0x43);

  // The bytes that came meanwhile are remembered; setting the mask forgets them.
  EXPECT_TRUE(WaitCommEvent(h, &mask, &ov));
  EXPECT_EQ(mask, static_cast<DWORD>(EV_RXCHAR));
  ASSERT_TRUE(SetCommMask(h, EV_RXCHAR | EV_TXEMPTY));
  // Changing the mask completes a pending wait with no event.
  ASSERT_FALSE(WaitCommEvent(h, &mask, &ov));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  ASSERT_TRUE(SetCommMask(h, EV_RXCHAR));
  EXPECT_TRUE(GetOverlappedResult(h, &ov, &n, TRUE));
  EXPECT_EQ(mask, 0u);

  // CancelIo and PurgeComm(PURGE_RXABORT) abort pending reads.
  for (int how = 0; how < 2; ++how) {
    ASSERT_FALSE(ReadFile(h, buf, 8, &n, &rov));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_TRUE(how ? PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR) : CancelIo(h));
    EXPECT_FALSE(GetOverlappedResult(h, &rov, &n, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED)) << how;
  }
}

TEST_F(CommPort, ClosingTheHandleCompletesWaitsAndReads) {
  HANDLE h = open("\\\\.\\COM7", true);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetCommMask(h, EV_RXCHAR | EV_TXEMPTY));
  OVERLAPPED ov{};
  ov.hEvent = event();
  DWORD mask = 0xDEAD, n = 0;
  ASSERT_FALSE(WaitCommEvent(h, &mask, &ov));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));

  // The receiving thread of a driver: waits on the event, then looks at the result.
  DWORD result = 0, error = 0;
  std::thread receiver([&] {
    HANDLE e = ov.hEvent;
    if (WaitForSingleObject(e, 10000) != WAIT_OBJECT_0) return;
    result = GetOverlappedResult(h, &ov, &n, TRUE);
    error = GetLastError();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  close(h);
  receiver.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(mask, 0u);

  // A synchronous read blocked without time-outs ends too.
  HANDLE s = open();
  ASSERT_NE(s, INVALID_HANDLE_VALUE);
  set_timeouts(s, 0, 0, 0);
  BOOL ok = TRUE;
  DWORD err = 0;
  std::thread reader([&] {
    BYTE b[4];
    DWORD got;
    ok = ReadFile(s, b, 4, &got, nullptr);
    err = GetLastError();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  close(s);
  reader.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

TEST_F(CommPort, LineErrorsLockReadsAndWritesUntilClearCommError) {
  HANDLE h = open("COM7", true);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DCB d = driver_dcb(h);
  ASSERT_TRUE(SetCommState(h, &d));
  ASSERT_TRUE(SetCommMask(h, EV_RXCHAR | EV_ERR | EV_BREAK));
  set_timeouts(h, 0, 0, 0);
  struct Case {
    DWORD error, event;
  } cases[] = {{CE_FRAME, EV_ERR}, {CE_OVERRUN, EV_ERR}, {CE_RXPARITY, EV_ERR}, {CE_BREAK, EV_BREAK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    BYTE buf[8];
    DWORD n = 0, mask = 0, errors = 0;
    OVERLAPPED rov{}, wov{}, eov{};
    rov.hEvent = event();
    ASSERT_TRUE(SetCommMask(h, EV_RXCHAR | EV_ERR | EV_BREAK));  // forgets earlier events
    ASSERT_FALSE(ReadFile(h, buf, 8, &n, &rov));  // pending: no bytes
    ASSERT_FALSE(WaitCommEvent(h, &mask, &eov));

    ASSERT_TRUE(TestCommInjectError(7, c.error));
    EXPECT_TRUE(GetOverlappedResult(h, &eov, &n, TRUE));
    EXPECT_EQ(mask, c.event);
    EXPECT_FALSE(GetOverlappedResult(h, &rov, &n, TRUE));  // the pending read was aborted
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, &rov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_FALSE(WriteFile(h, buf, 1, &n, &wov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));

    peer_write({0x33});
    COMSTAT st{};
    for (int i = 0; i < 500 && st.cbInQue == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ASSERT_TRUE(ClearCommError(h, &errors, &st));
      if (i == 0) {
        EXPECT_EQ(errors, c.error);
      }
    }
    EXPECT_EQ(st.cbInQue, 1u);
    ASSERT_TRUE(ClearCommError(h, &errors, &st));
    EXPECT_EQ(errors, 0u);
    ASSERT_TRUE(ReadFile(h, buf, 1, &n, &rov));
    EXPECT_EQ(buf[0], 0x33);
  }

  // Without abort-on-error the flags are kept but nothing is locked.
  d.fAbortOnError = 0;
  ASSERT_TRUE(SetCommState(h, &d));
  ASSERT_TRUE(TestCommInjectError(7, CE_FRAME));
  OVERLAPPED wov{};
  DWORD n = 0, errors = 0;
  BYTE b = 1;
  if (!WriteFile(h, &b, 1, &n, &wov)) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_TRUE(GetOverlappedResult(h, &wov, &n, TRUE));
  }
  EXPECT_TRUE(ClearCommError(h, &errors, nullptr));
  EXPECT_EQ(errors, static_cast<DWORD>(CE_FRAME));
}

// A write that finds the device gone before the port has noticed fails
// the write and every other pending operation, and nothing more.
TEST_F(CommPort, AWriteThatFindsTheDeviceGoneFailsCleanly) {
  for (int i = 0; i < 50; ++i) {
    int peer = TestCommOpenPeer(9, nullptr, 0);
    ASSERT_GE(peer, 0);
    HANDLE h = open("COM9", true);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    OVERLAPPED ov{};
    ov.hEvent = event();
    BYTE buf[64] = {};
    DWORD n = 0;
    ::close(peer);
    bool refused = false;
    for (int k = 0; k < 200 && !refused; ++k) {
      refused = !WriteFile(h, buf, sizeof buf, &n, &ov) && GetLastError() == ERROR_GEN_FAILURE;
      if (!refused && GetLastError() == ERROR_IO_PENDING) GetOverlappedResult(h, &ov, &n, TRUE);
    }
    EXPECT_TRUE(refused);
    close(h);
  }
  TestCommUnmap(9);
}

TEST_F(CommPort, VanishedDeviceFailsReadsAndWrites) {
  HANDLE h = open("COM7", true);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetCommMask(h, EV_RXCHAR));
  OVERLAPPED ov{};
  ov.hEvent = event();
  DWORD mask = 0, n = 0, errors = 0;
  ASSERT_FALSE(WaitCommEvent(h, &mask, &ov));
  ::close(peer_);  // unplugged
  peer_ = -1;
  ASSERT_EQ(WaitForSingleObject(ov.hEvent, 5000), WAIT_OBJECT_0);
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));

  BYTE buf[4] = {1, 2, 3, 4};
  OVERLAPPED rw{};
  EXPECT_FALSE(WriteFile(h, buf, 4, &n, &rw));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_FALSE(ReadFile(h, buf, 4, &n, &rw));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_FALSE(ClearCommError(h, &errors, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_FALSE(WaitCommEvent(h, &mask, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  close(h);

  // A new device on the same number opens again.
  peer_ = TestCommOpenPeer(7, nullptr, 0);
  ASSERT_GE(peer_, 0);
  h = open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(WriteFile(h, buf, 4, &n, nullptr));
  EXPECT_EQ(peer_read(4), Bytes(buf, buf + 4));
}

TEST_F(CommPort, NamesMappingAndExclusiveOpen) {
  for (const char* name : {"\\\\.\\COM7", "COM7", "com7", "\\\\.\\com7", "COM7:"}) {
    HANDLE h = open(name);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    // Held exclusively.
    EXPECT_EQ(CreateFileA("COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    int fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);  // another program that locks
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    close(h);
    // Closed, the device is no longer exclusive: any user may open it again.
    fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    int exclusive = -1;
    ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << name;
    ::close(fd);
  }

  // The platform's own port settings are not device paths.
  ASSERT_TRUE(WriteProfileStringA("ports", "COM1:", "9600,n,8,1"));
  int other = TestCommOpenPeer(8, nullptr, 0);
  ASSERT_GE(other, 0);
  struct Case {
    const char* name;
    bool opens;
  } cases[] = {{"COM1", false}, {"\\\\.\\COM99", false}, {"COM8", true}, {"COM0", false}};
  for (const auto& c : cases) {
    HANDLE h = open(c.name);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.name;
    if (h != INVALID_HANDLE_VALUE) close(h);
    else EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << c.name;
  }
  TestCommUnmap(8);
  EXPECT_EQ(open("COM8"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ::close(other);
}

TEST_F(CommPort, SettingsQueuesAndLines) {
  HANDLE h = open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  COMMPROP p{};
  ASSERT_TRUE(GetCommProperties(h, &p));
  EXPECT_GT(p.dwCurrentRxQueue, 0u);
  EXPECT_GT(p.dwCurrentTxQueue, 0u);
  ASSERT_TRUE(SetupComm(h, p.dwCurrentRxQueue, p.dwCurrentTxQueue));

  DCB d = driver_dcb(h);
  d.XonLim = 1024;
  ASSERT_TRUE(SetCommState(h, &d));  // every special character 0, XON/XOFF off
  DCB back{};
  ASSERT_TRUE(GetCommState(h, &back));
  EXPECT_EQ(back.BaudRate, static_cast<DWORD>(CBR_115200));
  EXPECT_EQ(back.XonLim, 1024);
  EXPECT_EQ(back.fAbortOnError, 1u);
  EXPECT_EQ(back.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
  DCB bad = d;
  bad.ByteSize = 9;
  EXPECT_FALSE(SetCommState(h, &bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  COMMTIMEOUTS t{1, 2, 3, 4, 5}, tb{};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  ASSERT_TRUE(GetCommTimeouts(h, &tb));
  EXPECT_EQ(std::memcmp(&t, &tb, sizeof t), 0);

  BOOL dtr, rts, brk;
  ASSERT_TRUE(TestCommLines(7, &dtr, &rts, &brk));
  EXPECT_FALSE(dtr);
  EXPECT_FALSE(rts);
  ASSERT_TRUE(EscapeCommFunction(h, SETDTR));
  ASSERT_TRUE(EscapeCommFunction(h, SETRTS));
  ASSERT_TRUE(EscapeCommFunction(h, SETBREAK));
  ASSERT_TRUE(TestCommLines(7, &dtr, &rts, &brk));
  EXPECT_TRUE(dtr && rts && brk);
  ASSERT_TRUE(EscapeCommFunction(h, CLRDTR));
  ASSERT_TRUE(EscapeCommFunction(h, CLRBREAK));
  ASSERT_TRUE(TestCommLines(7, &dtr, &rts, &brk));
  EXPECT_FALSE(dtr || brk);
  EXPECT_FALSE(EscapeCommFunction(h, 77));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The input queue as ClearCommError counts it, and PURGE_RXCLEAR empties it.
  peer_write({1, 2, 3, 4, 5});
  COMSTAT st{};
  DWORD errors;
  for (int i = 0; i < 500 && st.cbInQue < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(ClearCommError(h, &errors, &st));
  }
  EXPECT_EQ(st.cbInQue, 5u);
  ASSERT_TRUE(PurgeComm(h, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
  ASSERT_TRUE(ClearCommError(h, &errors, &st));
  EXPECT_EQ(st.cbInQue, 0u);

  // A handle that is not a port.
  EXPECT_FALSE(SetCommMask(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1234)), EV_RXCHAR));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
