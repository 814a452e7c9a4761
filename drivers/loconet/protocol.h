// LocoNet as this driver speaks it through the USB-LocoNet interface: the
// opcodes, message lengths and reply classes, and the messages as pure
// functions over bytes. Shared by the driver, the simulated interface and
// the tests; it holds no state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ln {

using Byte = uint8_t;

// Opcodes (bit 7 set; every data byte has it clear).
constexpr Byte OPC_BUSY = 0x81;
constexpr Byte OPC_GPOFF = 0x82;
constexpr Byte OPC_GPON = 0x83;
constexpr Byte OPC_LOCO_SPD = 0xA0;
constexpr Byte OPC_LOCO_DIRF = 0xA1;
constexpr Byte OPC_LOCO_SND = 0xA2;
constexpr Byte OPC_SW_REQ = 0xB0;
constexpr Byte OPC_SW_REP = 0xB1;
constexpr Byte OPC_INPUT_REP = 0xB2;
constexpr Byte OPC_LONG_ACK = 0xB4;
constexpr Byte OPC_SW_STATE = 0xBC;
constexpr Byte OPC_LOCO_ADR = 0xBF;
constexpr Byte OPC_SL_RD_DATA = 0xE7;
// The interface's own 3-byte codes.
constexpr Byte ULNI_CODE_30 = 0x30;
constexpr Byte ULNI_CODE_32 = 0x32;
constexpr Byte ULNI_CODE_93 = 0x93;

constexpr int SLOT_DATA_LENGTH = 14;
constexpr int MAX_MESSAGE = 32;

// What the driver waits for after sending (ExpectedReply): the echo alone,
// a long acknowledge, or slot data.
constexpr int REPLY_ECHO_POWER = 2;
constexpr int REPLY_ECHO = 4;
constexpr int REPLY_LONG_ACK = 8;
constexpr int REPLY_SLOT_DATA = 18;

// The LocoNet check byte: 0xFF XOR the n bytes.
Byte Checksum(const Byte* bytes, size_t n);
// The last of the n bytes is the check byte of the others; false below 2.
bool ChecksumOk(const Byte* bytes, size_t n);
// The length of a message by the published framing: 2 for 0x80-0x9F, 4 for
// 0xA0-0xBF, 6 for 0xC0-0xDF, byte 1 for 0xE0-0xFF (second, 0 when unknown
// yet); 0 for a byte with bit 7 clear.
int WireLength(Byte opcode, int second = 0);

// The decoder byte of the direction-and-function word's low byte: bit 0 F0
// (0x10), bit 2 F1 (0x01), bit 3 F2 (0x02), bit 6 F3 (0x04), bit 7 F4
// (0x08), bit 5 the direction (0x20).
Byte Dirf(unsigned word);

// The message for a queued command, its check byte included, into out
// (room for MAX_MESSAGE). `target` is the slot for 0xA0-0xA2 and the
// address otherwise; the data bytes are masked to 7 bits. The length, 0 for
// an opcode this driver never sends.
int Build(Byte opcode, int target, int value, bool outPermute, Byte* out);
// The reply class of an opcode this driver sends (0 for others).
int ReplyClass(Byte opcode);

// An input report (0xB2 IN1 IN2): the detector index and its state.
struct InputReport {
  int index;
  int state;
};
InputReport DecodeInputReport(Byte in1, Byte in2);

// One message at the front of received bytes, as the decoder sees it.
enum class Kind {
  NeedMore,      // its bytes have not all arrived
  Echo,          // the echo of the message last sent
  UlniCode,      // 0x30, 0x32, 0x93
  Busy,          // 0x81
  PowerOff,      // 0x82
  PowerOn,       // 0x83
  OtherCommand,  // 0xA0, 0xA1, 0xB0 from another station
  SwitchReport,  // 0xB1
  Input,         // 0xB2
  LongAck,       // 0xB4
  SlotData,      // 0xE7
  Bad,           // a listed opcode with a wrong check byte or cut short: skip its first byte
  Unknown,       // any other byte: skipped
};

// The message last sent, for the echo comparison.
struct Sent {
  const Byte* bytes = nullptr;  // null: none
  int length = 0;
};

struct Parsed {
  Kind kind = Kind::NeedMore;
  int length = 0;  // bytes to step over (0 with NeedMore)
  Byte opcode = 0;
  Byte b1 = 0, b2 = 0;
  bool cutShort = false;  // Bad: a data byte had bit 7 set
};

// Classifies the message at the front of the n bytes.
Parsed Parse(const Byte* bytes, size_t n, const Sent& sent);

// The received length of each opcode the decoder knows (2, 3, 4, 14), 1 for
// any other byte.
int ReceivedLength(Byte opcode);

}  // namespace ln
