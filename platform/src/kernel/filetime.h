// FILETIME: 100-nanosecond intervals since 1 January 1601 (UTC).
#pragma once

#include <time.h>
#include <windows.h>

namespace plat {

constexpr uint64_t kFiletimeUnixEpoch = 116444736000000000ull;  // 1970-01-01 as a FILETIME

inline FILETIME filetime_from_ticks(uint64_t t) {
  return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}
inline uint64_t filetime_ticks(const FILETIME& ft) {
  return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}
inline FILETIME filetime_from_timespec(const timespec& ts) {
  return filetime_from_ticks(kFiletimeUnixEpoch + static_cast<uint64_t>(ts.tv_sec) * 10000000ull +
                             static_cast<uint64_t>(ts.tv_nsec) / 100);
}

}  // namespace plat
