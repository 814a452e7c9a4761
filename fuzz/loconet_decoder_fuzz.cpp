// The LocoNet decoder over arbitrary line bytes: the first byte chooses how
// much of the rest counts as the message last sent (for the echo check);
// the decoder must step through everything without reading past its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "drivers/loconet/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t sentLength = data[0] % 8;
  ++data;
  --size;
  if (sentLength > size) sentLength = size;
  std::vector<ln::Byte> sent(data, data + sentLength);
  ln::Sent s{sent.empty() ? nullptr : sent.data(), static_cast<int>(sent.size())};
  // The bytes as they would sit in the ring, decoded front to back.
  std::vector<ln::Byte> line(data + sentLength, data + size);
  size_t at = 0;
  while (at < line.size()) {
    ln::Parsed p = ln::Parse(line.data() + at, line.size() - at, s);
    if (p.kind == ln::Kind::NeedMore) break;
    if (p.length < 1 || at + static_cast<size_t>(p.length) > line.size()) abort();
    if (p.kind == ln::Kind::Input) {
      ln::InputReport r = ln::DecodeInputReport(p.b1, p.b2);
      if (r.index < 0 || r.index > 4095 || (r.state != 0 && r.state != 1)) abort();
    }
    // A message taken whole is valid LocoNet: data bytes with bit 7 clear.
    if (p.kind != ln::Kind::Bad && p.kind != ln::Kind::Unknown && p.kind != ln::Kind::Echo &&
        p.kind != ln::Kind::UlniCode)
      for (int i = 1; i < p.length; ++i)
        if (line[at + static_cast<size_t>(i)] & 0x80) abort();
    at += static_cast<size_t>(p.length);
  }
  // What the driver builds is valid LocoNet whatever it is given.
  if (size >= 5) {
    ln::Byte out[ln::MAX_MESSAGE];
    int target = data[1] | (data[2] << 8), value = data[3] | (data[4] << 8);
    int n = ln::Build(data[0], target, static_cast<int16_t>(value), data[0] & 1, out);
    if (n && !ln::ChecksumOk(out, static_cast<size_t>(n))) abort();
    for (int i = 1; i < n; ++i)
      if (out[i] & 0x80) abort();
  }
  return 0;
}
