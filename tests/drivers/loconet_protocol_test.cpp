// LocoNet messages as bytes: what the driver builds and how it reads what
// comes from the line.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/loconet/protocol.h"

namespace {

using ln::Byte;
using Bytes = std::vector<Byte>;

Bytes Built(Byte opcode, int target, int value, bool permute = false) {
  Byte out[ln::MAX_MESSAGE];
  int n = ln::Build(opcode, target, value, permute, out);
  return Bytes(out, out + n);
}

TEST(LocoNetMessages, BuiltMessagesAreValidLocoNet) {
  struct Case {
    Byte opcode;
    int target, value;
    bool permute;
    Bytes bytes;
  } cases[] = {
      {0x82, 0, 0, false, {0x82, 0x7D}},
      {0x83, 0, 0, false, {0x83, 0x7C}},
      {0xB0, 5, 3, false, {0xB0, 0x05, 0x30, 0x7A}},   // green, output on
      {0xB0, 5, 3, true, {0xB0, 0x05, 0x10, 0x5A}},    // the same with the outputs swapped
      {0xB0, 300, 1, false, {0xB0, 0x2C, 0x12, 0x71}},
      {0xB0, 12, 2, false, {0xB0, 0x0C, 0x20, 0x63}},  // output off
      {0xBC, 0, 0, false, {0xBC, 0x00, 0x00, 0x43}},
      {0xBF, 3, 0, false, {0xBF, 0x00, 0x03, 0x43}},
      {0xBF, 300, 0, false, {0xBF, 0x02, 0x2C, 0x6E}},
      {0xA0, 9, 19, false, {0xA0, 0x09, 0x13, 0x45}},
      {0xA0, 9, 131, false, {0xA0, 0x09, 0x7F, 0x29}},  // a speed above 127 is sent as 127
      {0xA1, 9, 0x25, false, {0xA1, 0x09, 0x31, 0x66}},
      {0xA1, 9, 0xC0, false, {0xA1, 0x09, 0x0C, 0x5B}},
      {0xA2, 9, 0x81, false, {0xA2, 0x09, 0x01, 0x55}},  // F12 (bit 7) is no data bit
  };
  for (const auto& c : cases) {
    Bytes b = Built(c.opcode, c.target, c.value, c.permute);
    EXPECT_EQ(b, c.bytes) << std::hex << int(c.opcode) << " " << c.target << " " << c.value;
    for (size_t i = 1; i < b.size(); ++i) EXPECT_EQ(b[i] & 0x80, 0);
    EXPECT_TRUE(ln::ChecksumOk(b.data(), b.size()));
    EXPECT_EQ(static_cast<int>(b.size()), ln::WireLength(c.opcode));
  }
  Byte out[ln::MAX_MESSAGE];
  EXPECT_EQ(ln::Build(0xE7, 1, 1, false, out), 0);
  EXPECT_EQ(ln::Build(0x81, 1, 1, false, out), 0);
}

TEST(LocoNetMessages, EveryFunctionWordGivesDataBytesOnly) {
  for (int word = 0; word <= 0xFFFF; word += 7) {
    EXPECT_EQ(Built(0xA1, 1, word & 0xFF)[2] & 0x80, 0);
    EXPECT_EQ(Built(0xA2, 1, word >> 8)[2] & 0x80, 0);
  }
  EXPECT_EQ(ln::Dirf(0x0025), 0x31);
  EXPECT_EQ(ln::Dirf(0x00C0), 0x0C);
  EXPECT_EQ(ln::Dirf(0x0012), 0x00);  // bits 1 and 4 are not sent
}

TEST(LocoNetMessages, InputReportNumbering) {
  EXPECT_EQ(ln::DecodeInputReport(0x05, 0x10).index, 10);
  EXPECT_EQ(ln::DecodeInputReport(0x05, 0x10).state, 1);
  EXPECT_EQ(ln::DecodeInputReport(0x05, 0x31).index, 267);
  EXPECT_EQ(ln::DecodeInputReport(0x05, 0x40).state, 0);
}

ln::Parsed P(const Bytes& b, const Bytes& sent = {}) {
  ln::Sent s;
  if (!sent.empty()) s = {sent.data(), static_cast<int>(sent.size())};
  return ln::Parse(b.data(), b.size(), s);
}

TEST(LocoNetMessages, ParseEachMessageTheLineCarries) {
  struct Case {
    Bytes bytes;
    ln::Kind kind;
    int length;
  } cases[] = {
      {{0x81, 0x7E}, ln::Kind::Busy, 2},
      {{0x82, 0x7D}, ln::Kind::PowerOff, 2},
      {{0x83, 0x7C}, ln::Kind::PowerOn, 2},
      {{0x30, 0x01, 0x02}, ln::Kind::UlniCode, 3},
      {{0x32, 0x00, 0x00}, ln::Kind::UlniCode, 3},
      {{0x93, 0x11, 0x22}, ln::Kind::UlniCode, 3},
      {{0xA0, 0x09, 0x13, 0x45}, ln::Kind::OtherCommand, 4},
      {{0xB0, 0x05, 0x30, 0x7A}, ln::Kind::OtherCommand, 4},
      {{0xB1, 0x05, 0x30, 0x7B, 0x82}, ln::Kind::SwitchReport, 4},  // exactly its four bytes
      {{0xB2, 0x05, 0x10, 0x58}, ln::Kind::Input, 4},
      {{0xB4, 0x3C, 0x7F, 0x08}, ln::Kind::LongAck, 4},
      {{0xE7, 0x0E, 0x09, 0x33, 0x2C, 0x00, 0x20, 0x07, 0x00, 0x02, 0x00, 0x00, 0x00, 0x25}, ln::Kind::SlotData, 14},
      {{0xEF, 0x0E}, ln::Kind::Unknown, 1},
      {{0x00, 0x00}, ln::Kind::Unknown, 1},
      // A wrong check byte: only the first byte is stepped over.
      {{0xB2, 0x05, 0x10, 0x59}, ln::Kind::Bad, 1},
      {{0x82, 0x00}, ln::Kind::Bad, 1},
      {{0xE7, 0x0E, 0x09, 0x33, 0x2C, 0x00, 0x20, 0x07, 0x00, 0x02, 0x00, 0x00, 0x00, 0x26}, ln::Kind::Bad, 1},
      // Cut short by the next opcode: known before the rest arrives.
      {{0xB2, 0x05, 0x83}, ln::Kind::Bad, 1},
      {{0xE7, 0x0E, 0x09, 0xB2}, ln::Kind::Bad, 1},
      // Not all there yet.
      {{0xB2}, ln::Kind::NeedMore, 0},
      {{0xB2, 0x05, 0x10}, ln::Kind::NeedMore, 0},
      {{0xE7, 0x0E, 0x09, 0x33}, ln::Kind::NeedMore, 0},
  };
  for (const auto& c : cases) {
    ln::Parsed p = P(c.bytes);
    EXPECT_EQ(p.kind, c.kind) << std::hex << int(c.bytes[0]) << " len " << c.bytes.size();
    EXPECT_EQ(p.length, c.length) << std::hex << int(c.bytes[0]);
  }
}

TEST(LocoNetMessages, TheEchoOfTheMessageSent) {
  const Bytes sent = {0xA0, 0x09, 0x13, 0x45};
  EXPECT_EQ(P({0xA0, 0x09, 0x13, 0x45}, sent).kind, ln::Kind::Echo);
  EXPECT_EQ(P({0xA0, 0x09}, sent).kind, ln::Kind::NeedMore);
  // Another station's speed message is no echo.
  EXPECT_EQ(P({0xA0, 0x08, 0x13, 0x44}, sent).kind, ln::Kind::OtherCommand);
  // Our own power off seen late, when nothing is sent, is a power-off report.
  EXPECT_EQ(P({0x82, 0x7D}).kind, ln::Kind::PowerOff);
  EXPECT_EQ(P({0x82, 0x7D}, {0x82, 0x7D}).kind, ln::Kind::Echo);
}

}  // namespace
