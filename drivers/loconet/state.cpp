// The driver's shared state, and its notices.
#include "drivers/loconet/state.h"

#include <mmsystem.h>

#include "drivers/common/popwin.h"

std::atomic<int> RxReady{1}, TxReady{1}, SendAllowed{1}, ReplyReceived{0}, ReinitRequested{0}, StatusAnswered{0};
std::atomic<int> ReceiverRunning{0}, SenderRunning{0}, SenderBusy{0}, Decoding{0};
std::atomic<int> ReplySlot{-1};
std::atomic<DWORD> MasterBusyTime{0}, DeviceBusyTime{0};
std::atomic<int> LayoutOn{0};
std::atomic<int> OutPermute{0};

ln::Byte TransmitBuffer[32];
std::atomic<int> TransmitLength{0}, ExpectedReply{0};
std::atomic<int> LastSentOpcode{0};
ln::Byte LastEcho[4];

LnTxEntry LocoTxQueue[LN_QUEUE_SIZE], DevTxQueue[LN_QUEUE_SIZE], ResendQueue[LN_QUEUE_SIZE];
int LocoTxLast = 0, DevTxLast = 0;
int LocoInFlight = -1;
LnCommand CurrentLocoCommand, CurrentDeviceCommand;

LnLocoEntry LnLocoTable[LN_TABLE_SIZE];
LnDeviceEntry LnDeviceTable[LN_TABLE_SIZE];
LnDetectorEntry LnDetectorTable[LN_TABLE_SIZE];
int LastEventIndex = -1, LastEventState = -1;

ln::Byte ReceiveRing[RING_SIZE];
int RingWrite = 0, RingRead = 0;
int16_t RingCount = 0;

HMODULE DriverModule = nullptr;
HWND MainWindow = nullptr;
std::atomic<int> CallerLanguage{9};
DWORD CallerVersion = 0;

std::recursive_mutex CommPortLock, TxQueueLock, DecoderLock;

LnTestHooks TestHooks{nullptr};

namespace {

std::atomic<UINT> NoticeTimer{0};

void CALLBACK HideNotice(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  UINT expected = id;
  if (NoticeTimer.compare_exchange_strong(expected, 0)) HidePopMsg();
}

}  // namespace

void LnNotice(const char* text, COLORREF colour) {
  if (TestHooks.notice) TestHooks.notice(text);
  ShowPopMsg(text, colour);
}

void LnCancelTimedNotice() {
  if (UINT id = NoticeTimer.exchange(0)) timeKillEvent(id);
}

void LnTimedNotice(const char* text, COLORREF colour, DWORD ms) {
  LnCancelTimedNotice();
  LnNotice(text, colour);
  PopMsgExpiry.store(0);
  NoticeTimer = timeSetEvent(ms, 10, HideNotice, 0, TIME_ONESHOT | TIME_KILL_SYNCHRONOUS);
}

const char* LnText(const char* english, const char* french, const char* german) {
  int language = CallerLanguage;
  return language == 12 ? french : language == 7 ? german : english;
}
