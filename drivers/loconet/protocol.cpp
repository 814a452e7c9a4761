/*
 * Builds outgoing LocoNet messages and sorts received bytes into messages, without keeping any
 * state. Build turns a queued command into bytes and adds the check byte, and ReplyClass tells
 * which answer to wait for. In the other direction Parse looks at the front of the received bytes
 * and reports a kind and the number of bytes to step over. The caller steps by that number and
 * calls again until Parse asks for more bytes.
 */
#include "drivers/loconet/protocol.h"

#include <algorithm>
#include <cstring>

namespace ln {

Byte Checksum(const Byte* bytes, size_t n) {
  // Starting from 0xFF, power-on 0x83 gets the check byte 0x7C.
  Byte sum = 0xFF;
  for (size_t i = 0; i < n; ++i) sum ^= bytes[i];
  return sum;
}

bool ChecksumOk(const Byte* bytes, size_t n) { return n >= 2 && Checksum(bytes, n - 1) == bytes[n - 1]; }

int WireLength(Byte opcode, int second) {
  if (!(opcode & 0x80)) return 0;
  // The top three bits choose the length: 0xB2 falls under 0xA0 and has 4 bytes, while 0xE7
  // carries its length in the second byte.
  switch (opcode & 0xE0) {
    case 0x80: return 2;
    case 0xA0: return 4;
    case 0xC0: return 6;
    default: return second;
  }
}

// For example 0x25 (F0, F1 and the direction) gives 0x10 + 0x01 + 0x20 = 0x31. Bits 1 and 4 of the
// word have no place in the result.
Byte Dirf(unsigned word) {
  Byte d = 0;
  if (word & 0x01) d |= 0x10;
  if (word & 0x04) d |= 0x01;
  if (word & 0x08) d |= 0x02;
  if (word & 0x40) d |= 0x04;
  if (word & 0x80) d |= 0x08;
  if (word & 0x20) d |= 0x20;
  return d;
}

int ReplyClass(Byte opcode) {
  switch (opcode) {
    case OPC_GPOFF:
    case OPC_GPON: return REPLY_ECHO_POWER;
    case OPC_LOCO_SPD:
    case OPC_LOCO_DIRF:
    case OPC_LOCO_SND:
    case OPC_SW_REQ: return REPLY_ECHO;
    case OPC_SW_STATE: return REPLY_LONG_ACK;
    case OPC_LOCO_ADR: return REPLY_SLOT_DATA;
    default: return 0;
  }
}

int Build(Byte opcode, int target, int value, bool outPermute, Byte* out) {
  int n = 0;
  out[n++] = opcode;
  switch (opcode) {
    case OPC_GPOFF:
    case OPC_GPON: break;
    case OPC_LOCO_SPD:
      out[n++] = target & 0x7F;
      out[n++] = static_cast<Byte>(std::clamp(value, 0, 127));
      break;
    case OPC_LOCO_DIRF:
      out[n++] = target & 0x7F;
      out[n++] = Dirf(static_cast<unsigned>(value));
      break;
    case OPC_LOCO_SND:
      // The second function byte; its bit 7 (F12) is no LocoNet data bit.
      out[n++] = target & 0x7F;
      out[n++] = value & 0x7F;
      break;
    case OPC_SW_REQ: {
      // Address 130 with value 3 gives the bytes 0x02 and 0x31. With outPermute the direction bit
      // flips, 3 becomes 1, and the second byte is 0x11.
      int s = (value & 3) ^ (outPermute ? 2 : 0);
      out[n++] = target & 0x7F;
      out[n++] = static_cast<Byte>(((target / 128) & 0x0F) | (s << 4));
      break;
    }
    case OPC_SW_STATE:
      out[n++] = target & 0x7F;
      out[n++] = (target / 128) & 0x0F;
      break;
    case OPC_LOCO_ADR:
      // Here the high part of the address goes first, unlike in the switch messages above.
      out[n++] = (target / 128) & 0x7F;
      out[n++] = target & 0x7F;
      break;
    default: return 0;
  }
  out[n] = Checksum(out, n);
  return n + 1;
}

InputReport DecodeInputReport(Byte in1, Byte in2) {
  // For example 0x05 and 0x31 give index 256 + 10 + 1 = 267 and state 1: bit 5 of the second byte
  // is the lowest index bit, bit 4 the state.
  return {((in2 & 0x0F) * 256) + in1 * 2 + ((in2 & 0x20) >> 5), (in2 & 0x10) >> 4};
}

int ReceivedLength(Byte opcode) {
  switch (opcode) {
    case ULNI_CODE_30:
    case ULNI_CODE_32:
    case ULNI_CODE_93: return 3;
    case OPC_BUSY:
    case OPC_GPOFF:
    case OPC_GPON: return 2;
    case OPC_LOCO_SPD:
    case OPC_LOCO_DIRF:
    case OPC_SW_REQ:
    case OPC_SW_REP:
    case OPC_INPUT_REP:
    case OPC_LONG_ACK: return 4;
    case OPC_SL_RD_DATA: return SLOT_DATA_LENGTH;
    default: return 1;
  }
}

Parsed Parse(const Byte* b, size_t n, const Sent& sent) {
  Parsed p;
  if (n < 2) return p;
  p.opcode = b[0];
  // The echo is tested before the length table, because opcodes such as OPC_SW_STATE are sent but
  // not listed there and would be skipped as unknown.
  if (sent.bytes && sent.length > 0 && b[0] == sent.bytes[0]) {
    if (n < static_cast<size_t>(sent.length)) return p;
    if (std::memcmp(b, sent.bytes, static_cast<size_t>(sent.length)) == 0) {
      p.kind = Kind::Echo;
      p.length = sent.length;
      return p;
    }
  }
  const int len = ReceivedLength(b[0]);
  if (len == 1) {
    p.kind = Kind::Unknown;
    p.length = 1;
    return p;
  }
  const bool ulni = b[0] == ULNI_CODE_30 || b[0] == ULNI_CODE_32 || b[0] == ULNI_CODE_93;
  // A data byte with bit 7 set is the next message's opcode: this one was
  // cut short, and that shows before its last byte has come.
  if (!ulni) {
    size_t have = std::min(n, static_cast<size_t>(len));
    for (size_t i = 1; i < have; ++i)
      if (b[i] & 0x80) {
        p.kind = Kind::Bad;
        p.length = 1;
        p.cutShort = true;
        return p;
      }
  }
  if (n < static_cast<size_t>(len)) return p;
  p.b1 = b[1];
  p.b2 = len > 2 ? b[2] : 0;
  // Only one byte is dropped on a wrong check byte, since a valid message may begin within the
  // rest. The interface's own codes carry no check byte.
  if (!ulni && !ChecksumOk(b, static_cast<size_t>(len))) {
    p.kind = Kind::Bad;
    p.length = 1;
    return p;
  }
  p.length = len;
  switch (b[0]) {
    case OPC_BUSY: p.kind = Kind::Busy; break;
    case OPC_GPOFF: p.kind = Kind::PowerOff; break;
    case OPC_GPON: p.kind = Kind::PowerOn; break;
    case OPC_LOCO_SPD:
    case OPC_LOCO_DIRF:
    case OPC_SW_REQ: p.kind = Kind::OtherCommand; break;
    case OPC_SW_REP: p.kind = Kind::SwitchReport; break;
    case OPC_INPUT_REP: p.kind = Kind::Input; break;
    case OPC_LONG_ACK: p.kind = Kind::LongAck; break;
    case OPC_SL_RD_DATA: p.kind = Kind::SlotData; break;
    default: p.kind = Kind::UlniCode; break;
  }
  return p;
}

}  // namespace ln
