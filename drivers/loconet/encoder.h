// One queued command as a LocoNet message: the slot request when the
// locomotive has no slot, the check byte, the write.
#pragma once
#include <windows.h>

// 0 sent, else an error (114 no port, 22 unknown opcode, 258 link not
// ready, 1248 no slot, or the transmitter's error).
DWORD EncodeLnCommand(int address, int opcode, int value);
// Appends the check byte to TransmitBuffer and writes length bytes.
DWORD TransmitLnMessage(int length, int replyClass);
// The event of the sender's writes (made and closed by the sender).
void EncoderStart();
void EncoderStop();
