#include "drivers/loconet/encoder.h"

#include <cstring>

#include "drivers/loconet/port.h"
#include "drivers/loconet/state.h"

namespace {

HANDLE WriteEvent = nullptr;
constexpr DWORD PURGE_ALL = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

// Builds the message into TransmitBuffer and sends it.
DWORD Send(int opcode, int target, int value) {
  ln::Byte m[ln::MAX_MESSAGE];
  int n = ln::Build(static_cast<ln::Byte>(opcode), target, value, OutPermute != 0, m);
  if (!n) return LN_ERR_BAD_OPCODE;
  std::memcpy(TransmitBuffer, m, static_cast<size_t>(n - 1));
  return TransmitLnMessage(n, ln::ReplyClass(static_cast<ln::Byte>(opcode)));
}

int FindLoco(int address) {
  for (int i = 0; i < LN_TABLE_SIZE; ++i)
    if (LnLocoTable[i].address == address) return i;
  return -1;
}

// The slot of a locomotive, requested from the command station when it has
// none or has not used it for 20 s; -1 with the error in *error.
int LocoSlot(int address, DWORD* error) {
  ReplySlot = -1;
  int known = -1;
  {
    std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
    int i = FindLoco(address);
    if (i >= 0) {
      known = LnLocoTable[i].slot;
      if (known >= 0 && timeGetTime() - LnLocoTable[i].lastUse < 20000) {
        LnLocoTable[i].lastUse = timeGetTime();
        return known;
      }
    }
  }
  LnTrace("+++ Must request a Slot to control this loco %d", address);
  int round = 0;
  for (; round < 100 && !(RxReady && TxReady && SendAllowed); ++round) Sleep(8);
  if (round == 100) {
    if (!RxReady) PopCommError(LN_ERR_TIMEOUT, "Transmit Receiver not ready (Slot Rqt)");
    if (!TxReady) PopCommError(LN_ERR_TIMEOUT, "Transmit Transmitter not ready (Slot Rqt)");
    if (!SendAllowed) PopCommError(LN_ERR_TIMEOUT, "Transmit Sending not allowed (Slot Rqt)");
    *error = LN_ERR_TIMEOUT;
    return -1;
  }
  SendAllowed = 0;
  if (DWORD e = Send(ln::OPC_LOCO_ADR, address, 0)) {
    TxReady = 1;
    SendAllowed = 1;
    *error = e;
    return -1;
  }
  for (int i = 0; i < 100 && !(ReplyReceived && ReplySlot >= 0); ++i) {
    if (!LnPortHandle) {
      TxReady = 1;
      SendAllowed = 1;
      *error = LN_ERR_NO_PORT;
      return -1;
    }
    Sleep(10);
  }
  TxReady = 1;
  SendAllowed = 1;
  int slot = ReplySlot;
  std::lock_guard<std::recursive_mutex> lk(TxQueueLock);
  int i = FindLoco(address);
  if (slot >= 0) {
    LnTrace("+++ Slot %d (re)assigned to Loco %d", slot, address);
  } else if (known >= 0) {
    LnTrace("+++ Continue using Slot %d for Loco %d", known, address);
    slot = known;
  } else {
    LnTrace("*** ERROR NO MORE SLOT for Loco %d ***", address);
    *error = LN_ERR_NO_SLOT;
    return -1;
  }
  if (i >= 0) {
    LnLocoTable[i].slot = slot;
    LnLocoTable[i].lastUse = timeGetTime();
  }
  return slot;
}

}  // namespace

void EncoderStart() {
  if (!WriteEvent) WriteEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

void EncoderStop() {
  if (WriteEvent) CloseHandle(WriteEvent);
  WriteEvent = nullptr;
}

DWORD TransmitLnMessage(int length, int replyClass) {
  ReplyReceived = 0;
  if (LnComNumber < 1) return LN_ERR_NO_COM;
  HANDLE port = LnPortHandle;
  if (!port) return LN_ERR_NO_PORT;
  const DWORD deadline = timeGetTime() + 1000;
  DWORD errors = 0;
  COMSTAT stat{};
  if (!ClearCommError(port, &errors, &stat)) {
    DWORD e = GetLastError();
    PopCommError(e, "Transmit ClearCommError");
    return e;
  }
  while (!TxReady) {
    if (LnComNumber < 1) return LN_ERR_NO_COM;
    if (!LnPortHandle) return LN_ERR_NO_PORT;
    if (static_cast<int>(timeGetTime() - deadline) >= 0) {
      PurgeComm(port, PURGE_ALL);
      errors = 0;
      ClearCommError(port, &errors, &stat);
      DWORD e = errors ? errors : LN_ERR_TIMEOUT;
      if (!RxReady) PopCommError(e, "Transmit m_Rx_Ready");
      if (!TxReady) PopCommError(e, "Transmit m_Tx_Ready");
      return e;
    }
    Sleep(10);
  }
  TransmitBuffer[length - 1] = ln::Checksum(TransmitBuffer, static_cast<size_t>(length - 1));
  ExpectedReply = replyClass < 2 ? 2 : replyClass;
  TransmitLength = length;
  LastSentOpcode = TransmitBuffer[0];
  DWORD e = LnPortWrite(TransmitBuffer, length, WriteEvent, 200);
  if (e == LN_ERR_TIMEOUT) PopCommError(e, "Transmit WriteFile");
  if (e) return e;
  TxReady = 0;
  return 0;
}

DWORD EncodeLnCommand(int address, int opcode, int value) {
  if (!LnPortHandle || LnComNumber < 1) return LN_ERR_NO_PORT;
  switch (opcode) {
    case ln::OPC_GPOFF:
      LnTrace("==> Command %02x: Global Power OFF", opcode);
      return Send(opcode, 0, 0);
    case ln::OPC_GPON:
      LnTrace("==> Command %02x: Global Power ON", opcode);
      return Send(opcode, 0, 0);
    case ln::OPC_SW_STATE:
      LnTrace("==> Command %02x: Status Request at Addr %d", opcode, address);
      return Send(opcode, address, 0);
    case ln::OPC_SW_REQ:
      LnTrace((value & 3) == 1 ? "==> Command %02x,%02x,%02x: Device %d Set Red or Turned"
                               : "==> Command %02x,%02x,%02x: Device %d Set Green or Straight",
              opcode, address & 0xFF, value, address);
      return Send(opcode, address, value);
    case ln::OPC_LOCO_SPD:
    case ln::OPC_LOCO_DIRF:
    case ln::OPC_LOCO_SND: {
      if (opcode == ln::OPC_LOCO_SPD) LnTrace("==> Command %02x: Locomotive %d Speed = %d", opcode, address, value);
      else if (opcode == ln::OPC_LOCO_DIRF)
        LnTrace("==> Command %02x: Locomotive %d DIRF Function = %02x (Hex)", opcode, address, ln::Dirf(value));
      else LnTrace("==> Command %02x: Locomotive %d SPECIAL Function = %02x (Hex)", opcode, address, value & 0xFF);
      DWORD error = 0;
      int slot = LocoSlot(address, &error);
      if (slot < 0) return error;
      return Send(opcode, slot, value);
    }
    default: return LN_ERR_BAD_OPCODE;
  }
}
