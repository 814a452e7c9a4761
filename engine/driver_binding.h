// The control driver library: loaded by file name, its twelve entry points
// bound by name, GetDLLInfo answered, and the connection opened and closed.
#pragma once
#include <windows.h>

#include <atomic>

#include "drivers/common/driver_api.h"

// The entry points in the program's order; all null while no driver is bound.
struct DriverEntryPointTable {
  OpenCtxProc OpenCtx;
  WriteCtrlDevProc WriteCtrlDev;
  WriteLocoSpeedProc WriteLocoSpeed;
  WriteLocoRearProc WriteLocoRear;
  WriteLocoSpefctProc WriteLocoSpefct;
  WriteLocoStopProc WriteLocoStop;
  GoStopProc GoStop;
  ChkFeedBackProc ChkFeedBack;
  GetFeedBackProc GetFeedBack;
  CtrlTraceProc CtrlTrace;
  StopCtxProc StopCtx;
  GetDLLInfoProc GetDLLInfo;
};
extern DriverEntryPointTable DriverEntryPoints;

extern HMODULE CtrlDllModule;       // 0 when none is loaded
extern DriverInfoWord DriverInfo;   // as GetDLLInfo last answered
extern BYTE DriverKindByte;         // its byte 0
extern BYTE DriverHardwareByte;     // its byte 1
// 1 a digital driver (decoder addresses), 0 a block driver (train numbers
// and block lists); 1 until a library has answered.
extern std::atomic<int> DriverKind;
// The COM number of the last connection, -1 before the first one.
extern SHORT RememberedComPort;
// The version and language word handed to GetDLLInfo (start-up sets the
// language in its low byte).
extern DWORD DriverVersionWord;
// Set while no driver is bound: the connect and tracing commands are greyed.
extern std::atomic<BOOL> DriverCommandsGreyed;

// Loads a library; on failure string 130 in a "DLL" box and 0.
HMODULE LoadCtrlDll(const char* fileName);
// Binds the twelve names of CtrlDllModule and asks GetDLLInfo; 0 (with the
// warning 131) when one is missing, leaving every entry point null.
int BindCtrlDll();
// OpenCtx with the remembered COM number; 1 connected.
int CallOpenCtx(SHORT* comPort);
void CallStopCtx();
// At start: the library named by [DLL] CTRLCOM, or none (simulation).
void BindDriverAtStart();
// When a layout is opened, after its configuration text became the
// working file: another known driver is loaded when the layout was saved
// connected.
void SwitchDriverForLayout(BOOL connectedAtSave);
// At exit.
void ReleaseCtrlDll();
