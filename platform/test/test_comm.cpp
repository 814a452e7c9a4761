#include "test/test_comm.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "comm/port.h"
#include "comm/ports.h"

int TestCommOpenPeer(int com, char* path, DWORD size) {
  int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  const char* name = nullptr;
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || !(name = ptsname(fd))) {
    ::close(fd);
    return -1;
  }
  char key[16];
  std::snprintf(key, sizeof key, "COM%d", com);
  if (!WriteProfileStringA("ports", key, name)) {
    ::close(fd);
    return -1;
  }
  if (path && size) {
    std::strncpy(path, name, size - 1);
    path[size - 1] = 0;
  }
  return fd;
}

void TestCommUnmap(int com) {
  char key[16];
  std::snprintf(key, sizeof key, "COM%d", com);
  WriteProfileStringA("ports", key, nullptr);
}

BOOL TestCommInjectError(int com, DWORD errors) {
  auto port = plat::comm::open_port(com);
  if (!port) return FALSE;
  port->inject(errors);
  return TRUE;
}

BOOL TestCommLines(int com, BOOL* dtr, BOOL* rts, BOOL* brk) {
  auto port = plat::comm::open_port(com);
  if (!port) return FALSE;
  port->lines(dtr, rts, brk);
  return TRUE;
}
