// The two configuration files (master "kolvane.ini", working "kolvaloc.ini"),
// the run parameters of their [PARAMETERS] section, the [DLL] keys and the
// path helpers.
#pragma once
#include <windows.h>

constexpr int PathSize = 512;

// The module whose resources the program shows (the program itself or the
// language library); start-up sets it.
extern HINSTANCE ResourceInstance;
// Sound output is on; the AUDIO parameter switches it.
extern BOOL AudioEnabled;

extern char LayoutDir[PathSize];    // layout folder
extern char ProgramDir[PathSize];   // folder of the program file
extern char MainIniPath[PathSize];  // the master configuration file
extern char WorkIniPath[PathSize];  // the working configuration file
extern char CtrlDllName[PathSize];  // the control driver library in use

constexpr const char* MainIniName = "kolvane.ini";
constexpr const char* WorkIniName = "kolvaloc.ini";
constexpr DWORD IniCopyLimit = 32000;  // characters copied into the working file

// The run parameters, one per [PARAMETERS] key, named after it.
struct ParameterSet {
  LONG EnhancedTraf;
  LONG DynSynchro;
  LONG ForseenDist;
  LONG ActionDist;
  BYTE TunnelAudio;
  LONG SemiAuto;
  LONG Mph;
  LONG SpeedScaleFactor;  // x 0.625 when Mph is set
  LONG SwitchSetDist;
  LONG OpSigCtrlDist;
  LONG LCrossLeave;
  LONG LCrossDetect;
  LONG SectFreeDist;
  LONG SetOpSigGreen;
  LONG SlopeIncidence;
  LONG SyncTimeout;       // milliseconds
  LONG BackEmf;
  LONG ShadeTunnels;
  LONG SlidePots;
  LONG FrenchSymbols;     // SIGNALS is "FRANCE"
  LONG GenericSymbols;    // any other SIGNALS text
  LONG RfrshLoc;
  BYTE SpSmooth;
  LONG WaitRfreshTime;
  LONG StpRfrsh;
  BYTE Visibility;        // the key's value minus 1
  LONG ElecBlockDist;
  LONG ContextLoad;
  LONG Debounce;
  LONG CtrlPeriod;
  LONG MiniRevWait;
  LONG RtEventLife;
  LONG ManSynchro;
  LONG SyncBlkOverSig;
  LONG SyncDetOverSig;
  LONG Hint;
  LONG ColdStart;
  BYTE RepeatCmd;         // the key's value plus 1
  LONG ItiInstanRun;
  LONG DynLcRefresh;
  LONG AskToSave;
};
extern ParameterSet Parameters;

// How ReadParameters switches the sound output on (1 on success) and off;
// the audio engine sets them. Without them sound stays off.
extern int (*ParametersAudioOn)();
extern void (*ParametersAudioOff)();

char* FindIniFile(char* path);
int EnsureMainIni(char* mainPath);
int RefreshLocalIni(char* mainPath, char* workPath);
void FixIniLineEnds(const char* path);
void ReadParameters();
const char* GetCtrlLang();
const char* GetCtrlComName();
void SetCtrlComName(const char* name);

// Path helpers; `\` and `/` both separate.
BOOL FileExists(const char* path);
BOOL DirectoryExists(const char* path);
void CollapseDotDot(char* path);
DWORD GetProgramDir(char* buffer, DWORD size);
DWORD GetCurrentDir(char* buffer, DWORD size);
const char* FileNamePart(const char* path);   // static buffer
const char* DirectoryPart(const char* path);  // static buffer
const char* ExtensionPart(const char* path);  // points into path
