// Encoding and decoding of the bus's frames as pure functions over bytes:
// the command frame, the search for a reply in what the port gave, the
// replies by code letter, the presence reply and its table turned into
// feedback events, and the speed coding of a block.
#pragma once

#include <cstdint>

#include "drivers/blockbus/bus_protocol.h"

// 0xFF XOR the n bytes: a frame's checksum over its other bytes.
uint8_t FrameChecksum(const uint8_t* bytes, int n);
// True when 0xFF XOR the n bytes, checksum included, gives 0.
bool ChecksumOk(const uint8_t* bytes, int n);

// The 12 bytes of a command frame, checksum included.
void BuildFrame(uint8_t frame[FRAME_SIZE], int target, int address, int command, int replyLength, int argument);

// The first good reply of `wanted` bytes among the n bytes read: result is
// `wanted` with its offset, or ERR_CHECKSUM (a reply with a wrong sum),
// ERR_INCOHERENT (a presence header without its ',', or no good reply).
// A presence reply met while a shorter reply is wanted (the answer to an
// earlier request) is stepped over.
struct FoundReply {
  int result;
  int offset;  // -1 unless found
};
FoundReply FindReply(const uint8_t* data, int n, int wanted);

// One 11-byte reply decoded by its code letter. Only the fields marked as
// given are to be stored.
struct DecodedReply {
  int result = ERR_INCOHERENT;
  bool givesEcho = false, givesValue = false, givesWord = false, givesBusError = false;
  uint8_t echo[2] = {0, 0};
  uint8_t value[2] = {0, 0};
  uint16_t word = 0;
  int busError = 0;
  int bus = 0;  // byte 7, named in the traces of 'E' and 'T'
};
// A 'T' reply (no answer from the board) counts as a failure only once the
// link is established (the interface found and the boards detected).
DecodedReply DecodeReplyFrame(const uint8_t frame[REPLY_SIZE], bool linkEstablished);

// The presence reply's table when the reply is one (PRESENCE_TABLE_SIZE),
// else ERR_INCOHERENT. The checksum is the reader's (FindReply).
int CheckPresenceReply(const uint8_t frame[PRESENCE_REPLY_SIZE]);

// Feedback events: a block b (0..111) in slot b with code 0x8000 + state *
// 256 + b + 1; a detector d (1..128) in slot 111 + d with code state * 256
// + d; state 1 occupied, 0 free.
constexpr int FEEDBACK_SLOTS = 240;
constexpr int FIRST_DETECTOR_SLOT = 112;
struct PresenceEvent {
  int slot;
  uint16_t code;
};
// The changes of `table` against `copy` (a PWM byte's ORed nibbles, a
// detector byte as it stands), in slot order; the copy takes the new
// state. Returns the number of events written to `events`.
int PresenceEvents(const uint8_t table[PRESENCE_TABLE_SIZE], uint8_t copy[PRESENCE_TABLE_SIZE],
                   PresenceEvent events[FEEDBACK_SLOTS]);

// The board command of a block's speed: the speed byte (bit 7 set counts as
// negative and is negated first) shifted right by 2 for normal polarity, of
// its negation for reversed polarity, plus 0x80; so that v read as a signed
// 6-bit number is the signed speed.
uint8_t BlockSpeedCode(int speedByte, int polarity);
// A speed code as the signed speed it gives.
int SignedSpeed(int code);
