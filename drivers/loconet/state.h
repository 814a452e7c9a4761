// The driver's shared state: the flags the receiver, the sender and the
// exports signal each other with, the send queues, the tables and the locks.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "drivers/loconet/protocol.h"

// One queued command. opcode 0 free, 1 reserved by an export filling it,
// else the LocoNet opcode; due 0 free.
struct LnTxEntry {
  int16_t address;
  int16_t opcode;
  int16_t value;
  DWORD due;
};
static_assert(sizeof(LnTxEntry) == 12);

constexpr int LN_QUEUE_SIZE = 256;
constexpr int LN_TABLE_SIZE = 256;
constexpr int RING_SIZE = 1024;
constexpr int16_t TX_RESERVED = 1;
// Addresses LocoNet can carry (14 bits).
constexpr int LN_MAX_ADDRESS = 16383;

struct LnLocoEntry {
  int16_t address;  // -1 free, 0 counts as free
  BYTE speed;       // the last queued, 0 none
  WORD word;        // direction and functions
  int slot;         // -1 none
  DWORD lastUse;    // the slot's last use
};

struct LnDeviceEntry {
  int device;  // -1 none
  int state, value, mode;
};

struct LnDetectorEntry {
  int state;     // 1 reported occupied
  DWORD expiry;  // 0 none
};

struct LnCommand {
  int address, opcode, value;
  DWORD time;
};

// Flags (Part names).
extern std::atomic<int> RxReady, TxReady, SendAllowed, ReplyReceived, ReinitRequested, StatusAnswered;
extern std::atomic<int> ReceiverRunning, SenderRunning, SenderBusy, Decoding;
extern std::atomic<int> ReplySlot;
extern std::atomic<DWORD> MasterBusyTime, DeviceBusyTime;
extern std::atomic<int> LayoutOn;
extern std::atomic<int> OutPermute;

// The message being sent, kept for the echo comparison.
extern ln::Byte TransmitBuffer[32];
extern std::atomic<int> TransmitLength, ExpectedReply;
// The opcode of the message last written.
extern std::atomic<int> LastSentOpcode;
extern ln::Byte LastEcho[4];

extern LnTxEntry LocoTxQueue[LN_QUEUE_SIZE], DevTxQueue[LN_QUEUE_SIZE], ResendQueue[LN_QUEUE_SIZE];
extern int LocoTxLast, DevTxLast;
// The entry the sender has taken and is sending, -1 none: no new value is
// merged into it.
extern int LocoInFlight;
extern LnCommand CurrentLocoCommand, CurrentDeviceCommand;

extern LnLocoEntry LnLocoTable[LN_TABLE_SIZE];
extern LnDeviceEntry LnDeviceTable[LN_TABLE_SIZE];
extern LnDetectorEntry LnDetectorTable[LN_TABLE_SIZE];
extern int LastEventIndex, LastEventState;

// The ring of received bytes.
extern ln::Byte ReceiveRing[RING_SIZE];
extern int RingWrite, RingRead;
extern int16_t RingCount;

// The caller (GetDLLInfo).
extern HMODULE DriverModule;
extern HWND MainWindow;
extern std::atomic<int> CallerLanguage;
extern DWORD CallerVersion;

// Recursive, as the platform's critical sections are. Lock order: the
// decoder takes TxQueueLock inside DecoderLock, never the other way.
extern std::recursive_mutex CommPortLock, TxQueueLock, DecoderLock;

// Seams for the driver's test library: the notices shown.
struct LnTestHooks {
  void (*notice)(const char* text);
};
extern LnTestHooks TestHooks;

// A notice over the main window (also handed to the test hook).
void LnNotice(const char* text, COLORREF colour);
// A notice that closes itself after ms (on the multimedia timer).
void LnTimedNotice(const char* text, COLORREF colour, DWORD ms);
// Ends a pending timed notice's timer (before the library goes away).
void LnCancelTimedNotice();
// The text of the caller's language: 12 French, 7 German, else English.
const char* LnText(const char* english, const char* french, const char* german);

constexpr COLORREF COLOUR_FOUND = 0xAB400;
constexpr COLORREF COLOUR_NOT_FOUND = 0x4000FA;
constexpr COLORREF COLOUR_WARNING = 0x28FA;
constexpr COLORREF COLOUR_COMM_ERROR = 0x1414F0;

// Error codes the driver reports (system error numbers).
constexpr DWORD LN_ERR_NO_COM = 20;
constexpr DWORD LN_ERR_BAD_OPCODE = 22;
constexpr DWORD LN_ERR_QUEUE_FULL = 56;
constexpr DWORD LN_ERR_NO_PORT = 114;
constexpr DWORD LN_ERR_TIMEOUT = 258;
constexpr DWORD LN_ERR_START = 401;
constexpr DWORD LN_ERR_NO_SLOT = 1248;
constexpr DWORD LN_ERR_STOP = 1627;
