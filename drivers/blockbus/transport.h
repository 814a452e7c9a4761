// The line to the interface as the requests use it. The driver's one
// transport is the virtual COM port (serial_link.cpp).
#pragma once

#include <cstdint>

class BusTransport {
 public:
  virtual ~BusTransport() = default;
  virtual bool IsOpen() = 0;
  // A clean receive side and a cleared error state before a try; false
  // (traced) when the port's state cannot be read.
  virtual bool PrepareTry() = 0;
  // Drops what is waiting to be read.
  virtual void PurgeReceive() = 0;
  // 1 written; 0 failed, the line then closed or reopened by the port.
  virtual int Send(const uint8_t* bytes, int count) = 0;
  // Up to `most` bytes once at least `wanted` wait: the count, 0 when fewer
  // wait, negative when the port failed.
  virtual int Receive(uint8_t* buffer, int wanted, int most) = 0;
};

BusTransport& Transport();
