// The block-module bus's frames on their own: command frames, the search for
// a reply in what was read, replies by code letter, the presence reply and
// its table turned into events, and the speed coding.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/blockbus/bus_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A reply of the given code, length byte and four data bytes, with its sum.
Bytes Reply(uint8_t code, uint8_t length, Bytes data) {
  // Exactly four data bytes follow the length byte, padded with zeros or cut, so the frame is
  // eleven bytes long whatever its length byte claims. A case can thus give a length that does not
  // fit the data, such as 'R' with 6, and still carry a good sum.
  Bytes r = {'K', 'O', 'L', 'v', code, length};
  data.resize(4, 0);
  r.insert(r.end(), data.begin(), data.end());
  r.push_back(FrameChecksum(r.data(), static_cast<int>(r.size())));
  return r;
}

// The table is padded to 44 bytes, which is also the value of the ',' in the length place; with a
// zero byte and the sum the reply has 6 + 44 + 2 = 52 bytes. The zero leaves the sum unchanged but
// counts towards the size.
Bytes Presence(const Bytes& table) {
  Bytes r = {'K', 'O', 'L', 'v', 'p', ','};
  Bytes t = table;
  t.resize(PRESENCE_TABLE_SIZE, 0);
  r.insert(r.end(), t.begin(), t.end());
  r.push_back(0);
  r.push_back(FrameChecksum(r.data(), static_cast<int>(r.size())));
  return r;
}

// In the expected bytes the header and a 6 are followed by target, reply length, address, command,
// two value bytes and the sum, which is not the order of BuildFrame's arguments. The sum is 0xFF
// XORed with each byte before it: in the first case the header gives 0x3E, then 6, 1, 5 and 0x94
// bring it to 0xA8, and 0xFF turns that into 0x57.
TEST(BlockBusCodec, CommandFramesHaveTheirTwelveBytes) {
  struct Case {
    int target, replyLength, address, command;
    Bytes bytes;
  } cases[] = {
      {TARGET_BOARD, REPLY_BOARD, 5, 0x94, {'K', 'O', 'L', 'v', 0x06, 0x00, 0x01, 0x05, 0x94, 0x00, 0x00, 0x57}},
      {TARGET_INTERFACE, REPLY_INTERFACE, 255, IF_IDENTIFY, {'K', 'O', 'L', 'v', 6, 1, 2, 0xFF, 0xFF, 0, 0, 0xC4}},
      {TARGET_INTERFACE, REPLY_NONE, 255, IF_OPEN, {'K', 'O', 'L', 'v', 6, 1, 0, 0xFF, 0xF0, 0, 0, 0xC9}},
      {TARGET_INTERFACE, REPLY_PRESENCE, 255, IF_PRESENCE, {'K', 'O', 'L', 'v', 6, 1, 0x2C, 0xFF, 0xFB, 0, 0, 0xEE}},
      {TARGET_BOARD, REPLY_NONE, BROADCAST_ADDRESS, BOARD_VALUE, {'K', 'O', 'L', 'v', 6, 0, 0, 0xFF, 0x80, 0, 0, 0xB8}},
      {TARGET_BOARD, REPLY_BOARD, POWER_RELAY_CHANNEL, 0x81, {'K', 'O', 'L', 'v', 6, 0, 1, 0x80, 0x81, 0, 0, 0xC7}},
  };
  for (const auto& c : cases) {
    uint8_t frame[FRAME_SIZE];
    BuildFrame(frame, c.target, c.address, c.command, c.replyLength, 0);
    EXPECT_EQ(Bytes(frame, frame + FRAME_SIZE), c.bytes) << "command " << c.command;
    EXPECT_TRUE(ChecksumOk(frame, FRAME_SIZE));
  }
  uint8_t frame[FRAME_SIZE];
  // The value goes high byte first; two different bytes show a swap that the zeros of the cases
  // above would hide.
  BuildFrame(frame, TARGET_BOARD, 1, 2, 1, 0x1234);
  EXPECT_EQ(frame[9], 0x12);
  EXPECT_EQ(frame[10], 0x34);
}

// FindReply ends at the first complete header, except that it skips a well-formed presence reply
// as a whole when a short one is wanted. A bad frame therefore hides a good one behind it, and the
// caller gets an error with offset -1.
TEST(BlockBusCodec, TheReaderFindsTheFirstGoodReplyOfTheWantedLength) {
  Bytes ack = Reply('A', 2, {});
  Bytes bad = ack;
  // One flipped bit in the sum leaves header, code and data as they were, so only the checksum can
  // reject this reply.
  bad.back() ^= 1;
  Bytes presence = Presence({0x01});
  Bytes noComma = presence;
  // The stored sum is not renewed, so this reply has two faults; its case expects the broken shape
  // to be reported, not the sum.
  noComma[5] = 'x';
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* what;
    Bytes data;
    int wanted;
    int result, offset;
  } cases[] = {
      {"at the start", ack, REPLY_SIZE, REPLY_SIZE, 0},
      {"after noise", cat({{1, 2, 'K', 'O'}, ack}), REPLY_SIZE, REPLY_SIZE, 4},
      {"a wrong sum", bad, REPLY_SIZE, ERR_CHECKSUM, -1},
      {"a wrong sum before a good one", cat({bad, ack}), REPLY_SIZE, ERR_CHECKSUM, -1},
      {"an earlier presence reply stepped over", cat({presence, ack}), REPLY_SIZE, REPLY_SIZE, 52},
      {"a presence header without its comma", cat({noComma, ack}), REPLY_SIZE, ERR_INCOHERENT, -1},
      {"only noise", Bytes(40, 0x55), REPLY_SIZE, ERR_INCOHERENT, -1},
      {"a header cut short", Bytes{'K', 'O', 'L', 'v', 'A'}, REPLY_SIZE, ERR_INCOHERENT, -1},
      {"the presence reply", cat({{0}, presence}), PRESENCE_REPLY_SIZE, PRESENCE_REPLY_SIZE, 1},
      {"a presence reply wanted, a short reply first", cat({ack, presence}), PRESENCE_REPLY_SIZE, ERR_CHECKSUM, -1},
  };
  for (const auto& c : cases) {
    FoundReply f = FindReply(c.data.data(), static_cast<int>(c.data.size()), c.wanted);
    EXPECT_EQ(f.result, c.result) << c.what;
    EXPECT_EQ(f.offset, c.offset) << c.what;
  }
}

// Each letter reads the four data bytes in its own way. 'A' gives the first two as the value,
// while 'D', 'R' and 'S' take it from the third on and return the length byte minus two, so 'R'
// with 5 gives 3. 'T' is an error only once the board is established; before detection it gives 0.
TEST(BlockBusCodec, RepliesDecodeByTheirCodeLetter) {
  struct Case {
    const char* what;
    Bytes reply;
    bool established;
    int result;
    bool echo, value, word, busError;
    uint8_t v0, v1;
  } cases[] = {
      {"A", Reply('A', 2, {7, 8}), true, REPLY_ACK, false, true, false, false, 7, 8},
      {"A too short", Reply('A', 1, {7, 8}), true, ERR_INCOHERENT, false, false, false, false, 0, 0},
      {"D", Reply('D', 3, {5, 0, 0x61}), true, 1, true, true, false, false, 0x61, 0},
      {"E", Reply('E', 3, {5, 2, 0xFB}), true, ERR_MODULE, true, true, false, true, 0, 0},
      {"I UB", Reply('I', 3, {'U', 'B'}), true, REPLY_IDENTITY, false, false, false, false, 0, 0},
      {"I other", Reply('I', 3, {'X', 'B'}), true, ERR_INCOHERENT, false, false, false, false, 0, 0},
      {"R 4", Reply('R', 4, {1, 2, 3, 4}), true, 2, true, true, false, false, 3, 4},
      {"R 5", Reply('R', 5, {1, 2, 3, 4}), true, 3, true, true, false, false, 3, 4},
      {"R 6", Reply('R', 6, {1, 2, 3, 4}), true, ERR_INCOHERENT, false, false, false, false, 0, 0},
      {"S", Reply('S', 4, {1, 2, 0x12, 0x34}), true, 2, true, true, true, false, 0x12, 0x34},
      {"T established", Reply('T', 2, {9, 1}), true, ERR_NO_RESPONSE, true, false, false, false, 0, 0},
      {"T before detection", Reply('T', 2, {9, 1}), false, 0, true, false, false, false, 0, 0},
      {"unknown letter", Reply('Z', 2, {}), true, ERR_INCOHERENT, false, false, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    DecodedReply d = DecodeReplyFrame(c.reply.data(), c.established);
    EXPECT_EQ(d.result, c.result) << c.what;
    EXPECT_EQ(d.givesEcho, c.echo) << c.what;
    EXPECT_EQ(d.givesValue, c.value) << c.what;
    EXPECT_EQ(d.givesWord, c.word) << c.what;
    EXPECT_EQ(d.givesBusError, c.busError) << c.what;
    // Where no value is given, the zeros in the table are mere fillers. 'E' does give one, and it
    // is zero although the reply's data are not.
    if (c.value) {
      EXPECT_EQ(d.value[0], c.v0) << c.what;
      EXPECT_EQ(d.value[1], c.v1) << c.what;
    }
  }
  // The temporary reply is gone after this statement, so the decoded fields must not point into
  // it. Its data bytes are the echo, the bus and the error, and 0xFB as a signed byte is -5.
  DecodedReply e = DecodeReplyFrame(Reply('E', 3, {5, 2, 0xFB}).data(), true);
  EXPECT_EQ(e.busError, -5);  // signed
  EXPECT_EQ(e.bus, 2);
  EXPECT_EQ(e.echo[0], 5);
  EXPECT_EQ(DecodeReplyFrame(Reply('S', 4, {1, 2, 0x12, 0x34}).data(), true).word, 0x1234);
}

TEST(BlockBusCodec, ThePresenceReplyIsCheckedByItsCodeAndLength) {
  Bytes p = Presence({});
  EXPECT_EQ(CheckPresenceReply(p.data()), PRESENCE_TABLE_SIZE);
  p[4] = 'q';
  EXPECT_EQ(CheckPresenceReply(p.data()), ERR_INCOHERENT);
  // A fresh frame takes the wrong code away again and leaves the length, 43 instead of 44, as the
  // field under test.
  p = Presence({});
  p[5] = 43;
  EXPECT_EQ(CheckPresenceReply(p.data()), ERR_INCOHERENT);
}

// Slots 0 to 111 are blocks, four to a PWM board, and 112 to 239 are detectors, eight to a board.
// In a code 0x8000 marks a block, 0x0100 means occupied, and the low byte is the number counted
// from one. Detector board 2, bit 7 is 2 * 8 + 7 = 23, hence slot 112 + 23 = 135 and number 24, or
// 0x18.
TEST(BlockBusCodec, PresenceChangesBecomeEventsInTheirSlots) {
  struct Event {
    int slot;
    uint16_t code;
    bool operator==(const Event&) const = default;
  };
  // PresenceEvents compares the table with copy and brings copy up to date, so calls sharing one
  // copy act like successive polls and their order matters.
  auto events = [](const Bytes& table, uint8_t copy[PRESENCE_TABLE_SIZE]) {
    Bytes t = table;
    t.resize(PRESENCE_TABLE_SIZE, 0);
    PresenceEvent out[FEEDBACK_SLOTS];
    int n = PresenceEvents(t.data(), copy, out);
    std::vector<Event> v;
    for (int i = 0; i < n; ++i) v.push_back({out[i].slot, out[i].code});
    return v;
  };
  uint8_t copy[PRESENCE_TABLE_SIZE] = {};
  // PWM board 0 byte 0x21: both nibbles ORed, blocks 0 and 1.
  EXPECT_EQ(events({0x21}, copy), (std::vector<Event>{{0, 0x8101}, {1, 0x8102}}));
  // The copy holds the merged nibbles, 2 | 1 = 3, so a later table has to be merged before it is
  // compared.
  EXPECT_EQ(copy[0], 0x03);
  EXPECT_TRUE(events({0x21}, copy).empty());  // unchanged
  EXPECT_EQ(events({0x01}, copy), (std::vector<Event>{{1, 0x8002}}));  // block 1 free
  // Detector board 2, bit 7: detector 24 in slot 135.
  Bytes table(PRESENCE_TABLE_SIZE, 0);
  // Block 0 stays occupied as in the copy; a zero here would add an event for its release.
  table[0] = 0x01;
  table[PWM_BOARDS + 2] = 0x80;
  EXPECT_EQ(events(table, copy), (std::vector<Event>{{135, 0x0118}}));
  // The last block and the last detector.
  std::fill(copy, copy + PRESENCE_TABLE_SIZE, 0);
  table.assign(PRESENCE_TABLE_SIZE, 0);
  // 0x80 is bit 3 of the high nibble, so board 27 gives block 27 * 4 + 3 = 111, with 112, or 0x70,
  // in its code.
  table[PWM_BOARDS - 1] = 0x80;
  table[PRESENCE_TABLE_SIZE - 1] = 0x80;
  EXPECT_EQ(events(table, copy), (std::vector<Event>{{111, 0x8170}, {239, 0x0180}}));
  // Everything at once fits the slots.
  std::fill(copy, copy + PRESENCE_TABLE_SIZE, 0);
  // 28 * 4 blocks and 16 * 8 detectors make 240 events, which fills the output array exactly.
  EXPECT_EQ(events(Bytes(PRESENCE_TABLE_SIZE, 0xFF), copy).size(), size_t{FEEDBACK_SLOTS});
}

// The speed is read as a signed byte and its magnitude divided by four; polarity 1 negates the
// result, whose low six bits are added to 0x80. So 0x90 is -112, magnitude 28, code 0x9C, and 0x10
// with polarity 1 is -4, code 0xBC. Speed 128 gives 32, which six signed bits can only hold as
// -32, even with polarity 0.
TEST(BlockBusCodec, SpeedsAreCodedByPolarity) {
  struct Case {
    int speed, polarity;
    uint8_t code;
    int signedSpeed;
  } cases[] = {
      {0x10, 0, 0x84, 4},  {0x10, 1, 0xBC, -4}, {0, 1, 0x80, 0},     {4, 1, 0xBF, -1},  {124, 1, 0xA1, -31},
      {128, 0, 0xA0, -32}, {0x90, 0, 0x9C, 28}, {0xFC, 1, 0xBF, -1}, {252, 0, 0x81, 1}, {0x7C, 0, 0x9F, 31},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BlockSpeedCode(c.speed, c.polarity), c.code) << c.speed << " " << c.polarity;
    EXPECT_EQ(SignedSpeed(c.code), c.signedSpeed) << c.speed << " " << c.polarity;
    EXPECT_LT(BlockSpeedCode(c.speed, c.polarity), BOARD_VALUE_END);
  }
}

}  // namespace
