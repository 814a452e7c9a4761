// The send queues and the sender thread, the only writer to the port.
#pragma once
#include <windows.h>

// A free entry reserved (opcode 1), searching round from the last one
// handed out; -1 when the queue is full (with a notice).
int findFreeLocoTx();
int findFreeDevTx();
DWORD NextLocoTxTime(int address);
DWORD NextDevTxTime();
// Fills a reserved or free entry (under TxQueueLock).
void SetTxEntry(LnTxEntry& e, int address, int value, DWORD due, int opcode);

bool StartCommSender();
void StopCommSender();
bool SenderExists();
DWORD WINAPI CommSenderThread(LPVOID);
void LnReinitialize();
// 1 when the locomotive queue emptied and the link is ready; 0 when it gave
// up (the queue is then cleared).
int WaitLocoQueueEmpty();
// Waits up to 100 ms while the sender scans its queues.
void WaitSenderNotBusy();
// Queues speed 0 for every known locomotive (functions unchanged).
void QueueLocoStops();
