// The receiver thread: waits for the port's events, stores what arrives in
// the ring and decodes the messages that are complete.
#pragma once
#include <windows.h>

bool StartCommMonitoring();
void StopCommMonitoring();
DWORD WINAPI CommMonitoringThread(LPVOID);
// Decodes one message from the ring: 1 consumed, 0 more bytes needed.
int DecodeReceived();
int CheckRingChecksum(int index, int length);
// which 1: the current device command, 0 the current locomotive command.
void RequeueBusyCommand(int which);
void DetectorSet(int n);
void DetectorClear(int n);
// 0 ready, -1 timed out (the flags are forced ready), -2 no port or sender.
int WaitLinkReady();
// Empties the ring (under DecoderLock).
void ClearRing();
// Whether the receiver thread exists.
bool ReceiverExists();
