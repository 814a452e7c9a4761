// The block-module bus's reader of what the port gives: the reply search,
// the decoding of the reply found, and the presence reply with its table
// turned into events.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "drivers/blockbus/bus_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int n = size > 1024 ? 1024 : static_cast<int>(size);  // the driver's receive buffer
  for (int wanted : {REPLY_SIZE, PRESENCE_REPLY_SIZE}) {
    FoundReply f = FindReply(data, n, wanted);
    if (f.result != wanted) continue;
    if (f.offset < 0 || f.offset + wanted > n) __builtin_trap();
    const uint8_t* frame = data + f.offset;
    if (wanted == REPLY_SIZE) {
      DecodeReplyFrame(frame, true);
      DecodeReplyFrame(frame, false);
    } else if (CheckPresenceReply(frame) == PRESENCE_TABLE_SIZE) {
      uint8_t copy[PRESENCE_TABLE_SIZE] = {};
      PresenceEvent events[FEEDBACK_SLOTS];
      int count = PresenceEvents(frame + PRESENCE_TABLE_AT, copy, events);
      if (count < 0 || count > FEEDBACK_SLOTS) __builtin_trap();
      for (int i = 0; i < count; ++i)
        if (events[i].slot < 0 || events[i].slot >= FEEDBACK_SLOTS) __builtin_trap();
    }
  }
  // A table against any previous copy.
  if (n >= 2 * PRESENCE_TABLE_SIZE) {
    uint8_t copy[PRESENCE_TABLE_SIZE];
    std::memcpy(copy, data + PRESENCE_TABLE_SIZE, PRESENCE_TABLE_SIZE);
    PresenceEvent events[FEEDBACK_SLOTS];
    if (PresenceEvents(data, copy, events) > FEEDBACK_SLOTS) __builtin_trap();
  }
  return 0;
}
