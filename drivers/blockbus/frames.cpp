/*
 * Builds and sends command frames to the interface or a board, waits for the replies, checks them
 * and leaves their values in shared globals. CommBusy lets one request at a time use the port: a
 * request takes it, sends and decodes with retries, and gives it back at the end. SendBoard with a
 * reply length and RequestPresenceAsync instead leave it taken after sending, and a timer
 * procedure reads the reply and frees it. A send that fails for good goes to LoseLink, which
 * closes the port and, if the link had been up, starts the periodic search.
 */
#include "drivers/blockbus/frames.h"

#include <algorithm>
#include <cstring>

#include "drivers/blockbus/boards.h"
#include "drivers/blockbus/serial_link.h"
#include "drivers/blockbus/transport.h"
#include "drivers/blockbus/window_calls.h"
#include "drivers/common/popwin.h"
#include "resources/ids.h"

// Tries after the first: 1 means up to two sends. Requests clamp it to 1..3, so a caller's 0 still
// allows one repeat.
int RetryCount = 1;
LastRequestInfo LastRequest{255, 0, 0};
int LastBusError = 0;
BYTE ReplyValue[2] = {0, 0};
WORD ReplyWord = 0;
BYTE ReplyEcho[2] = {0, 0};
std::atomic<DWORD> PresenceTime{0};
std::atomic<bool> PresenceFresh{false};
BYTE ReceiveBuffer[RECEIVE_BUFFER_SIZE];
BYTE PresenceBuffer[RECEIVE_BUFFER_SIZE];
std::atomic<bool> ReconnectWanted{false};
std::atomic<unsigned> ConnectionEpoch{0};

namespace {

constexpr DWORD REPLY_DEADLINE_MS = 90;

bool ValidCom(int com) { return com >= 0 && com <= 24; }
// Keeps the traces quiet during a port search, when BoardsDetected is false and silent ports are
// normal.
bool LinkEstablished() { return InterfaceFound && BoardsDetected; }
void ClampRetries() { RetryCount = std::clamp(RetryCount, 1, 3); }

void TraceString(UINT id, int a, int b, int c = 0) { BlkTraceId(id, {a, b, c}); }

void EndRequest(int result, int address) {
  if (result >= 0) LastBusError = 0;
  else if (LinkEstablished()) TraceString(IDS_BLK_NO_ANSWER, LastBusError, address);
}

// Takes the port for a request; false, with the result to give, when it
// cannot be had.
bool BeginRequest(int address, int command, int replyLength, int* refusal) {
  if (!PortHandle || !ValidCom(ComPort)) {
    *refusal = 0;
    return false;
  }
  // Waits about 200 ms at most. When that fails, the wait has itself freed the flag, so the next
  // request can proceed. LastRequest is written after the flag is taken, because a pending reply
  // is still decoded against it.
  if (!WaitNotBusy(true)) {
    *refusal = ERR_BUSY;
    return false;
  }
  LastRequest = {address, command, replyLength};
  ClampRetries();
  return true;
}

int FinishRequest(int result, int address) {
  EndRequest(result, address);
  ReleaseComm();
  return result;
}

// The link is gone: its notice when it was up, the port closed, and the
// search every 600 ms (timer 6), unless the driver was closed meanwhile.
void LoseLink(bool established, unsigned epoch) {
  if (established) {
    char text[128];
    DriverString(IDS_BLK_LOST, text, sizeof text);
    BlkTrace("%s\n", text);
    BlkNotice(text, 0x5080);
    HoldWait(2500);
    // The notice is held while messages are dispatched, so the driver may have been closed
    // meanwhile and the epoch moved on; LinkLost must then stay clear.
    if (epoch == ConnectionEpoch) LinkLost = true;
  }
  if (HANDLE port = PortHandle.exchange(nullptr)) {
    BlkClosePort(port);
  } else {  // the write already gave the port up
    ComPort = -1;
    InterfaceFound = false;
    BoardsDetected = false;
    BusPowered = false;
  }
  // Only a link that was up is searched for again.
  if ((established || LinkLost) && epoch == ConnectionEpoch) {
    ReconnectWanted = true;
    StartWindowTimer(RECONNECT_TIMER, 600);
    // Tested again because a closing between the first test and the timer start would otherwise
    // leave the search running.
    if (epoch != ConnectionEpoch) {  // closed meanwhile
      ReconnectWanted = false;
      StopWindowTimer(RECONNECT_TIMER);
    }
  }
}

// One try: a clean receive side, then the frame. ERR_PORT_STATE when the
// port's state cannot be read: the device has gone as when a write fails,
// and the request ends with the flag left set (cleared once stale).
int SendTry(int target, int address, int command, int replyLength, int argument) {
  // Both are read before the port is touched: closing it resets InterfaceFound, and the waits
  // inside a send can let the driver be closed.
  bool established = InterfaceFound;
  unsigned epoch = ConnectionEpoch;
  if (!Transport().PrepareTry()) {
    LoseLink(established, epoch);
    AbandonComm();
    return ERR_PORT_STATE;
  }
  LastRequest.address = address;
  return SendFrame(target, address, command, replyLength, argument);
}

}  // namespace

int SendFrame(int target, int address, int command, int replyLength, int argument) {
  if (!Transport().IsOpen()) return 0;
  BYTE frame[FRAME_SIZE];
  BuildFrame(frame, target, address, command, replyLength, argument);
  bool established = InterfaceFound;
  unsigned epoch = ConnectionEpoch;
  if (Transport().Send(frame, FRAME_SIZE)) return FRAME_WRITTEN;
  LoseLink(established, epoch);
  return ERR_LINK_LOST;
}

// Gives the wanted length, 0 without a port, or a negative error. It polls about every 4 ms until
// the whole reply is waiting or 90 ms have passed; a full reply read after the deadline is still
// refused as late.
int ReceiveReply(int wanted, BYTE* buffer) {
  if (!Transport().IsOpen() || wanted <= 0 || wanted > RECEIVE_BUFFER_SIZE) return 0;
  DWORD deadline = timeGetTime() + REPLY_DEADLINE_MS;
  auto due = [&] { return static_cast<int>(timeGetTime() - deadline) >= 0; };
  for (;;) {
    int n = Transport().Receive(buffer, wanted, RECEIVE_BUFFER_SIZE);
    if (n < 0) {
      char text[128];
      BlkTrace("%s\n", DriverString(IDS_BLK_FRAMING, text, sizeof text));
      return ERR_READ;
    }
    if (due()) {
      if (LinkEstablished()) TraceString(IDS_BLK_TIMEOUT, 0, 0);
      return ERR_TIMEOUT;
    }
    if (n < wanted) {
      Sleep(4);
      continue;
    }
    FoundReply found = FindReply(buffer, n, wanted);
    if (found.result < 0) return found.result;
    // The reply may stand behind stray bytes. Moving it to the front puts it where DecodeFrame and
    // the presence check read it; the ranges can overlap, which memcpy does not allow.
    std::memmove(buffer, buffer + found.offset, wanted);
    if (due()) {
      TraceString(IDS_BLK_TIMEOUT, 0, 0);
      return ERR_TIMEOUT;
    }
    return wanted;
  }
}

// Stores just the values this reply carries; the other globals keep those of an earlier reply.
int DecodeFrame(const BYTE* f) {
  DecodedReply d = DecodeReplyFrame(f, LinkEstablished());
  if (d.givesEcho) {
    ReplyEcho[0] = d.echo[0];
    ReplyEcho[1] = d.echo[1];
  }
  if (d.givesValue) {
    ReplyValue[0] = d.value[0];
    ReplyValue[1] = d.value[1];
  }
  if (d.givesWord) ReplyWord = d.word;
  if (d.givesBusError) {
    LastBusError = d.busError;
    TraceString(IDS_BLK_MODULE_ERROR, LastBusError, LastRequest.address, d.bus);
  }
  if (d.result == ERR_NO_RESPONSE) TraceString(IDS_BLK_NO_RESPONSE, LastRequest.address, d.bus);
  return d.result;
}

int DecodeReply(int length, BYTE* buffer) {
  int r = ReceiveReply(length, buffer);
  if (r < 0) return r;
  // Turned into a failure because the callers take 0 or more as success.
  if (r == 0) return ERR_LINK_LOST;  // no port
  return DecodeFrame(buffer);
}

int RequestInterface(int address, int command, int replyLength, int argument) {
  int result = 0;
  if (!BeginRequest(address, command, replyLength, &result)) return result;
  for (int i = 0; i <= RetryCount; ++i) {
    int sent = SendTry(TARGET_INTERFACE, address, command, replyLength, argument);
    // Returns without FinishRequest, as SendTry has already marked the flag abandoned and
    // ClearStaleComm frees it once 200 ms have passed.
    if (sent == ERR_PORT_STATE) return sent;
    if (sent <= 0) {
      result = ERR_LINK_LOST;
      Sleep(4);
      continue;
    }
    if (replyLength == 0) {
      result = sent;
      break;
    }
    PumpWait(6);
    result = DecodeReply(REPLY_SIZE, ReceiveBuffer);
    if (result >= 0) break;
  }
  return FinishRequest(result, address);
}

int RequestBoard(int address, int command, int replyLength) {
  int result = 0;
  if (!BeginRequest(address, command, replyLength, &result)) return result;
  for (int i = 0; i <= RetryCount; ++i) {
    int sent = SendTry(TARGET_BOARD, address, command, replyLength, 0);
    if (sent == ERR_PORT_STATE) return sent;
    if (sent <= 0) {
      AbandonComm();  // the flag stays set until it is stale
      return ERR_LINK_LOST;
    }
    // Comes before the test for a reply, so commands that get none are also followed by 20 ms of
    // quiet.
    PumpWait(20);
    if (replyLength == 0) {
      result = sent;
      break;
    }
    result = DecodeReply(REPLY_SIZE, ReceiveBuffer);
    if (result >= 0) break;
    PumpWait(2);
  }
  return FinishRequest(result, address);
}

// Returns 0 once the frame is sent, not the reply. With a reply length the flag stays taken, and
// ReplyTimerProc reads the reply about 30 ms later and frees it.
int SendBoard(int address, int command, int replyLength) {
  int refusal = 0;
  if (!BeginRequest(address, command, replyLength, &refusal)) return refusal;
  bool sent = false;
  for (int i = 0; i <= RetryCount && !sent; ++i) {
    int r = SendTry(TARGET_BOARD, address, command, replyLength, 0);
    if (r == ERR_PORT_STATE) return r;
    if (r > 0) sent = true;
    else PumpWait(2);
  }
  if (!sent) {
    ReleaseComm();
    return ERR_BUSY;
  }
  LastBusError = 0;
  if (replyLength) StartWindowTimer(REPLY_TIMER, 30);
  else ReleaseComm();
  return 0;
}

void ReplyTimerProc() {
  StopWindowTimer(REPLY_TIMER);
  int result = DecodeReply(REPLY_SIZE, ReceiveBuffer);
  const LastRequestInfo req = LastRequest;
  for (int i = 0; result < 0 && i < RetryCount; ++i) {
    int sent = SendTry(TARGET_BOARD, req.address, req.command, req.replyLength, 0);
    if (sent <= 0) {
      result = sent == ERR_PORT_STATE ? sent : ERR_LINK_LOST;
      break;
    }
    PumpWait(20);
    if (!req.replyLength) {
      result = 0;
      break;
    }
    result = DecodeReply(REPLY_SIZE, ReceiveBuffer);
    if (result < 0) PumpWait(2);
  }
  FinishRequest(result, req.address);
}

// Sends the presence request when the layout is powered and the port free;
// the flag then stays taken until the reply is read.
static bool StartPresenceRequest() {
  if (!BusPowered || !Transport().IsOpen()) return false;
  // Does not wait, so the tick skips a presence request rather than stall on a busy port.
  if (!TryTakeComm()) return false;
  PresenceTime = timeGetTime();
  Transport().PurgeReceive();
  LastRequest.address = INTERFACE_ADDRESS;
  // The result is not needed: if the port went, the read that follows gives 0 or an error and
  // frees the flag.
  SendFrame(TARGET_INTERFACE, INTERFACE_ADDRESS, IF_PRESENCE, REPLY_PRESENCE, 0);
  return true;
}

int RequestPresence() { return StartPresenceRequest() ? ReadPresenceReply() : 0; }

int ReadPresenceReply() {
  int r = ReceiveReply(PRESENCE_REPLY_SIZE, PresenceBuffer);
  bool good = r >= PRESENCE_REPLY_SIZE && CheckPresenceReply(PresenceBuffer) == PRESENCE_TABLE_SIZE;
  // Must come before ReleaseComm, as the next presence request may overwrite the buffer.
  if (good) TakePresenceTable(PresenceBuffer + PRESENCE_TABLE_AT);
  ReleaseComm();
  if (r < PRESENCE_REPLY_SIZE) {
    BlkTraceId(IDS_BLK_PRESENCE_ERROR, {r});
    return r;
  }
  if (!good) return ERR_INCOHERENT;
  PresenceFresh = true;
  return PRESENCE_TABLE_SIZE;
}

int RequestPresenceAsync() {
  if (StartPresenceRequest()) StartWindowTimer(PRESENCE_TIMER, 30);
  return 0;
}

void PresenceTimerProc() {
  StopWindowTimer(PRESENCE_TIMER);
  LastBusError = 0;
  int r = ReceiveReply(PRESENCE_REPLY_SIZE, PresenceBuffer);
  if (r == PRESENCE_REPLY_SIZE) {
    PresenceFresh = true;
    if (CheckPresenceReply(PresenceBuffer) != PRESENCE_TABLE_SIZE) LastBusError = 148;
  } else {
    BlkTrace("Error %d when retrieving Presence table\n", r);
    LastBusError = r;
  }
  ReleaseComm();
}

void SendPowerCommand(int on) {
  RequestInterface(INTERFACE_ADDRESS, on ? IF_POWER_ON : IF_POWER_OFF, REPLY_INTERFACE, 0);
  BusPowered = on != 0;
}

void SetPowerOutput(int on) {
  // The order matters: the prefix makes the next byte a mode, the mode makes the output steady,
  // and then value 0x81 switches the relay on or 0x80 off.
  RequestBoard(POWER_RELAY_CHANNEL, BOARD_MODE_PREFIX, REPLY_BOARD);
  RequestBoard(POWER_RELAY_CHANNEL, MODE_STEADY, REPLY_BOARD);
  RequestBoard(POWER_RELAY_CHANNEL, BOARD_VALUE + (on ? 1 : 0), REPLY_BOARD);
}

int QueryBoardId(int address) {
  int r = RequestBoard(address, BOARD_ID, REPLY_BOARD);
  if (r <= 0) return -1;  // 0: a 'T' reply, no value
  return ReplyValue[0];
}

void ReconnectTimerProc() {
  if (!ReconnectWanted || Transport().IsOpen()) {
    StopWindowTimer(RECONNECT_TIMER);
    return;
  }
  // Searches for about 500 ms and goes on next time from the port where it stopped. A run that
  // finds nothing leaves the timer going.
  if (!ScanPorts(500)) return;
  StopWindowTimer(RECONNECT_TIMER);
  ReconnectWanted = false;
  ResumeAfterReconnect();
}
