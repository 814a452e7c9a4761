// The bus protocol: 12-byte command frames, 11-byte replies by code letter,
// the 52-byte presence reply, and the requests with their retries.
#pragma once
#include <windows.h>

#include <atomic>

constexpr int FRAME_SIZE = 12;
constexpr int REPLY_SIZE = 11;
constexpr int PRESENCE_REPLY_SIZE = 52;
constexpr int PRESENCE_TABLE_SIZE = 44;
constexpr int RECEIVE_BUFFER_SIZE = 1024;

constexpr int TARGET_BOARD = 0;
constexpr int TARGET_INTERFACE = 1;
constexpr int INTERFACE_ADDRESS = 255;

// Results of the requests (negative: failures).
constexpr int FRAME_WRITTEN = 12;
constexpr int REPLY_ACK = 340;
constexpr int REPLY_IDENTITY = 341;
constexpr int ERR_PORT_STATE = -1;
constexpr int ERR_TIMEOUT = -103;
constexpr int ERR_INCOHERENT = -108;
constexpr int ERR_LINK_LOST = -112;
constexpr int ERR_READ = -113;
constexpr int ERR_NO_RESPONSE = -114;
constexpr int ERR_MODULE = -115;
constexpr int ERR_CHECKSUM = -116;
constexpr int ERR_BUSY = -121;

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

// The frame's 12 bytes, checksum included.
void BuildFrame(BYTE frame[FRAME_SIZE], int target, int address, int command, int replyLength, int argument);
// 0 when 0xFF XOR the n bytes gives 0.
bool ChecksumOk(const BYTE* bytes, int n);

int SendFrame(int target, int address, int command, int replyLength, int argument);
int ReceiveReply(int wanted, BYTE* buffer);
int DecodeReply(int length, BYTE* buffer);
// Decodes one reply standing at buffer[0].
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
