// The bus protocol: 12-byte command frames, 11-byte replies by code letter,
// the 52-byte presence reply, and the requests with their retries.
#pragma once
#include <windows.h>

#include <atomic>

#include "drivers/blockbus/bus_codec.h"
#include "drivers/blockbus/bus_protocol.h"

constexpr int RECEIVE_BUFFER_SIZE = 1024;

struct LastRequestInfo {
  int address;
  int command;
  int replyLength;
};

extern int RetryCount;
extern LastRequestInfo LastRequest;
extern int LastBusError;
extern BYTE ReplyValue[2];
extern WORD ReplyWord;
extern BYTE ReplyEcho[2];
extern std::atomic<DWORD> PresenceTime;
extern std::atomic<bool> PresenceFresh;
extern BYTE ReceiveBuffer[RECEIVE_BUFFER_SIZE];
extern BYTE PresenceBuffer[RECEIVE_BUFFER_SIZE];
// Timer 6 searches only while this is set (cleared when the driver closes).
extern std::atomic<bool> ReconnectWanted;
// Counts the closings of the driver, so that a lost write that was still
// waiting when the driver closed starts no search.
extern std::atomic<unsigned> ConnectionEpoch;

int SendFrame(int target, int address, int command, int replyLength, int argument);
int ReceiveReply(int wanted, BYTE* buffer);
int DecodeReply(int length, BYTE* buffer);
// Decodes one reply standing at buffer[0] into the reply values.
int DecodeFrame(const BYTE* frame);
int RequestInterface(int address, int command, int replyLength, int argument);
int RequestBoard(int address, int command, int replyLength);
int SendBoard(int address, int command, int replyLength);
int RequestPresence();
int RequestPresenceAsync();
int ReadPresenceReply();
void SendPowerCommand(int on);
void SetPowerOutput(int on);
int QueryBoardId(int address);

void ReconnectTimerProc();
void ReplyTimerProc();
void PresenceTimerProc();
