/*
 * Builds command frames and takes replies apart, working only on the bytes passed in and keeping
 * no state of its own. A reply is first located and its checksum tested by FindReply, and only
 * then given to DecodeReplyFrame or CheckPresenceReply, which do not test the sum again.
 * PresenceEvents turns two successive presence states into events, and the last two functions
 * convert between speed bytes, board commands and signed speeds.
 */
#include "drivers/blockbus/bus_codec.h"

#include <cstring>

// Example: 0x12 and 0x34 give 0xFF ^ 0x12 ^ 0x34 = 0xD9. Running over all three bytes then gives
// 0, which is what ChecksumOk tests.
uint8_t FrameChecksum(const uint8_t* bytes, int n) {
  uint8_t sum = 0xFF;
  for (int i = 0; i < n; ++i) sum ^= bytes[i];
  return sum;
}

bool ChecksumOk(const uint8_t* bytes, int n) { return FrameChecksum(bytes, n) == 0; }

void BuildFrame(uint8_t frame[FRAME_SIZE], int target, int address, int command, int replyLength, int argument) {
  std::memcpy(frame, FRAME_HEADER, FRAME_HEADER_SIZE);
  frame[FRAME_KIND_AT] = FRAME_KIND;
  frame[FRAME_TARGET_AT] = static_cast<uint8_t>(target);
  frame[FRAME_REPLY_LENGTH_AT] = static_cast<uint8_t>(replyLength);
  frame[FRAME_ADDRESS_AT] = static_cast<uint8_t>(address);
  frame[FRAME_COMMAND_AT] = static_cast<uint8_t>(command);
  // The argument goes high byte first: 0x1234 is sent as 0x12, 0x34.
  frame[FRAME_ARGUMENT_AT] = static_cast<uint8_t>(argument >> 8);
  frame[FRAME_ARGUMENT_AT + 1] = static_cast<uint8_t>(argument);
  // Must come last, as it covers all the bytes before it.
  frame[FRAME_CHECKSUM_AT] = FrameChecksum(frame, FRAME_CHECKSUM_AT);
}

FoundReply FindReply(const uint8_t* data, int n, int wanted) {
  if (!data || wanted < REPLY_CODE_AT + 2) return {ERR_INCOHERENT, -1};
  // Moves on byte by byte, so stray bytes before the header are passed over; only offsets where a
  // whole reply still fits are tried.
  for (int off = 0; off + wanted <= n; ++off) {
    const uint8_t* f = data + off;
    if (std::memcmp(f, FRAME_HEADER, FRAME_HEADER_SIZE) != 0) continue;
    if (f[REPLY_CODE_AT] == PRESENCE_CODE) {
      if (f[REPLY_LENGTH_AT] != PRESENCE_LENGTH) return {ERR_INCOHERENT, -1};
      if (wanted < PRESENCE_REPLY_SIZE) {
        // One less than the reply's size, because the loop's own step adds the last byte.
        off += PRESENCE_REPLY_SIZE - 1;  // the answer to an earlier request
        continue;
      }
    }
    // A wrong sum ends the search at once; no later reply in the data is tried.
    if (!ChecksumOk(f, wanted)) return {ERR_CHECKSUM, -1};
    return {wanted, off};
  }
  return {ERR_INCOHERENT, -1};
}

// A letter that is unknown or comes with the wrong length leaves the result at ERR_INCOHERENT.
DecodedReply DecodeReplyFrame(const uint8_t f[REPLY_SIZE], bool linkEstablished) {
  DecodedReply d;
  const int length = f[REPLY_LENGTH_AT];
  const uint8_t* data = f + REPLY_DATA_AT;
  d.bus = data[1];
  auto echo = [&] {
    d.givesEcho = true;
    d.echo[0] = data[0];
    d.echo[1] = data[1];
  };
  auto values = [&](uint8_t first, uint8_t second) {
    d.givesValue = true;
    d.value[0] = first;
    d.value[1] = second;
  };
  switch (f[REPLY_CODE_AT]) {
    case REPLY_ACK_CODE:
      if (length != 2) break;
      values(data[0], data[1]);
      d.result = REPLY_ACK;
      break;
    case REPLY_DATA_CODE:
      if (length != 3) break;
      echo();
      values(data[2], 0);
      d.result = length - 2;
      break;
    case REPLY_ERROR_CODE:
      if (length != 3) break;
      echo();
      values(0, 0);
      d.givesBusError = true;
      // The code is signed: 0xFE is stored as -2.
      d.busError = static_cast<int8_t>(data[2]);
      d.result = ERR_MODULE;
      break;
    case REPLY_IDENTITY_CODE:
      if (length != 3 || data[0] != IDENTITY_FIRST || data[1] != IDENTITY_SECOND) break;
      d.result = REPLY_IDENTITY;
      break;
    case REPLY_READ_CODE:
      if (length != 4 && length != 5) break;
      echo();
      values(data[2], data[3]);
      d.result = length - 2;
      break;
    case REPLY_STATUS_CODE:
      if (length != 4) break;
      echo();
      values(data[2], data[3]);
      d.givesWord = true;
      d.word = static_cast<uint16_t>((data[2] << 8) + data[3]);
      d.result = length - 2;
      break;
    case REPLY_TIMEOUT_CODE:
      echo();
      // Before the link is established a silent address gives 0, so probing for boards does not
      // count it as an error.
      d.result = linkEstablished ? ERR_NO_RESPONSE : 0;
      break;
    default: break;
  }
  return d;
}

int CheckPresenceReply(const uint8_t f[PRESENCE_REPLY_SIZE]) {
  if (f[REPLY_CODE_AT] != PRESENCE_CODE || f[REPLY_LENGTH_AT] != PRESENCE_LENGTH) return ERR_INCOHERENT;
  return PRESENCE_TABLE_SIZE;
}

int PresenceEvents(const uint8_t table[PRESENCE_TABLE_SIZE], uint8_t copy[PRESENCE_TABLE_SIZE],
                   PresenceEvent events[FEEDBACK_SLOTS]) {
  int n = 0;
  for (int i = 0; i < PWM_BOARDS; ++i) {
    // Either nibble can report a block: 0x21 gives 2 | 1 = 3, so the board's first two blocks are
    // occupied. The copy holds this folded value, not the raw byte.
    int now = (table[i] >> 4 | table[i]) & 0x0F;
    int changed = now ^ copy[i];
    copy[i] = static_cast<uint8_t>(now);
    for (int j = 0; j < 4; ++j, now >>= 1, changed >>= 1) {
      if (!(changed & 1)) continue;
      int block = 4 * i + j;
      // Board 2, bit 1 is block 9; when occupied its code is 0x8000 + 256 + 10 = 0x810A.
      events[n++] = {block, static_cast<uint16_t>(0x8000 + (now & 1) * 256 + block + 1)};
    }
  }
  for (int i = PWM_BOARDS; i < PRESENCE_TABLE_SIZE; ++i) {
    int now = table[i];
    int changed = now ^ copy[i];
    copy[i] = static_cast<uint8_t>(now);
    for (int j = 0; j < 8; ++j, now >>= 1, changed >>= 1) {
      if (!(changed & 1)) continue;
      int d = (i - PWM_BOARDS) * 8 + j + 1;
      // Bit 2 of the first detector byte is detector 3: slot 114, code 0x0103 when occupied.
      events[n++] = {FIRST_DETECTOR_SLOT - 1 + d, static_cast<uint16_t>((now & 1) * 256 + d)};
    }
  }
  return n;
}

uint8_t BlockSpeedCode(int speedByte, int polarity) {
  int s = speedByte & 0xFF;
  if (s & 0x80) s = (256 - s) & 0xFF;
  // Speed byte 0xF0 becomes 16: normal polarity gives 4, reversed gives 240 >> 2 = 60, which
  // SignedSpeed reads as -4. The mask keeps a reversed 0 at 0 instead of 64.
  int v = polarity ? ((256 - s) & 0xFF) >> 2 : s >> 2;
  return static_cast<uint8_t>(BOARD_VALUE + v);
}

int SignedSpeed(int code) {
  int v = code & 0x3F;
  return v >= 32 ? v - 64 : v;
}
