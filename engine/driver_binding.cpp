#include "engine/driver_binding.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "model/config.h"
#include "resources/ids.h"
#include "ui/commands.h"
#include "ui/messages.h"
#include "ui/startup.h"

DriverEntryPointTable DriverEntryPoints{};
HMODULE CtrlDllModule = nullptr;
DriverInfoWord DriverInfo = 0;
BYTE DriverKindByte = 0;
BYTE DriverHardwareByte = 0;
std::atomic<int> DriverKind{1};
SHORT RememberedComPort = -1;
DWORD DriverVersionWord =
    MakeVersionLanguageWord(KOLV_VERSION_MAJOR, KOLV_VERSION_MINOR, KOLV_VERSION_THIRD, DRIVER_LANG_ENGLISH);
std::atomic<BOOL> DriverCommandsGreyed{FALSE};

namespace {

bool KnownDriver(const char* name) {
  return strcasecmp(name, "kblk_32n.dll") == 0 || strcasecmp(name, "kolvulni.dll") == 0;
}

// The connection and tracing commands of the main menu (a missing menu is
// tolerated by the menu calls).
void SetDriverCommands(UINT how) {
  HMENU menu = MainWindow ? GetMenu(MainWindow) : nullptr;
  if (how == MF_UNCHECKED) {
    CheckMenuItem(menu, CMD_CONNECT, MF_BYCOMMAND | MF_UNCHECKED);
    CheckMenuItem(menu, CMD_TRACING, MF_BYCOMMAND | MF_UNCHECKED);
  } else {
    EnableMenuItem(menu, CMD_CONNECT, MF_BYCOMMAND | how);
    EnableMenuItem(menu, CMD_TRACING, MF_BYCOMMAND | how);
  }
}

// No entry point may be called once the library behind it is gone.
void ForgetDriver() {
  ConnectionActive = FALSE;
  DriverEntryPoints = {};
  CtrlDllName[0] = 0;
  DriverCommandsGreyed = TRUE;
  SetDriverCommands(MF_GRAYED);
}

template <typename T>
bool Bind(HMODULE module, const char* name, T& slot) {
  slot = reinterpret_cast<T>(GetProcAddress(module, name));
  return slot != nullptr;
}

}  // namespace

HMODULE LoadCtrlDll(const char* fileName) {
  HMODULE module = LoadLibraryA(fileName);
  if (module) return module;
  char format[256];
  LoadStringA(ResourceInstance, IDS_CANNOT_LOAD_DLL, format, sizeof format);
  std::string text = format;
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, fileName);
  MessageBoxA(MainWindow, text.c_str(), "DLL", MB_OK | MB_ICONEXCLAMATION);
  return nullptr;
}

int BindCtrlDll() {
  DriverEntryPointTable t{};
  HMODULE m = CtrlDllModule;
  bool all = m != nullptr;
  all = Bind(m, "OpenCtx", t.OpenCtx) && all;
  all = Bind(m, "StopCtx", t.StopCtx) && all;
  all = Bind(m, "GoStop", t.GoStop) && all;
  all = Bind(m, "WriteCtrlDev", t.WriteCtrlDev) && all;
  all = Bind(m, "WriteLocoSpeed", t.WriteLocoSpeed) && all;
  all = Bind(m, "WriteLocoRear", t.WriteLocoRear) && all;
  all = Bind(m, "WriteLocoSpefct", t.WriteLocoSpefct) && all;
  all = Bind(m, "WriteLocoStop", t.WriteLocoStop) && all;
  all = Bind(m, "GetFeedBack", t.GetFeedBack) && all;
  all = Bind(m, "ChkFeedBack", t.ChkFeedBack) && all;
  all = Bind(m, "CtrlTrace", t.CtrlTrace) && all;
  all = Bind(m, "GetDLLInfo", t.GetDLLInfo) && all;
  if (!all) {
    DriverEntryPoints = {};
    MsgBoxWarning(IDS_CANNOT_BIND_DLL);
    return 0;
  }
  DriverEntryPoints = t;
  DriverInfo = t.GetDLLInfo(m, ResourceInstance, MainWindow, DriverVersionWord);
  DriverKindByte = DriverKindCode(DriverInfo);
  DriverHardwareByte = DriverHardwareFlag(DriverInfo);
  DriverKind = DriverKindByte < DRIVER_KIND_FIRST_BLOCK ? 1 : 0;
  return 1;
}

int CallOpenCtx(SHORT* comPort) {
  if (!DriverEntryPoints.OpenCtx) return 0;
  HANDLE handle = nullptr;
  // The setting already holds the key's value plus 1.
  DWORD r = DriverEntryPoints.OpenCtx(*comPort, Parameters.RepeatCmd, 0, &handle);
  SHORT com = static_cast<SHORT>(r & 0xFFFF);
  if (com <= 0) return 0;
  *comPort = com;
  return 1;
}

void CallStopCtx() {
  ConnectionActive = FALSE;
  if (DriverEntryPoints.StopCtx) DriverEntryPoints.StopCtx();
}

void BindDriverAtStart() {
  std::strncpy(CtrlDllName, GetCtrlComName(), PathSize - 1);
  CtrlDllName[PathSize - 1] = 0;
  CtrlDllModule = LoadCtrlDll(CtrlDllName);
  if (!CtrlDllModule || !BindCtrlDll()) {
    ForgetDriver();  // a library that loaded stays loaded
    return;
  }
  DriverCommandsGreyed = FALSE;
}

void SwitchDriverForLayout(BOOL connectedAtSave) {
  char name[128];
  GetPrivateProfileStringA("DLL", "CTRLCOM", "undef", name, sizeof name, WorkIniPath);
  if (strcasecmp(name, "kblk_32m.dll") == 0) std::strcpy(name, "kblk_32n.dll");
  bool foreign = !KnownDriver(name);
  if (foreign) {
    std::strncpy(name, CtrlDllName, sizeof name - 1);
    name[sizeof name - 1] = 0;
  }
  if (strcasecmp(name, CtrlDllName) == 0) {
    if (foreign) SetCtrlComName(CtrlDllName);  // any other library: the current name goes back
    return;
  }
  if (connectedAtSave) {
    ConnectionActive = FALSE;
    if (CtrlDllModule) {
      DriverEntryPointTable old = DriverEntryPoints;
      DriverEntryPoints = {};
      if (!FreeLibrary(CtrlDllModule)) {
        DriverEntryPoints = old;
        SetDriverCommands(MF_UNCHECKED);
        SetCtrlComName(CtrlDllName);
        return;
      }
      CtrlDllModule = nullptr;
    }
    CtrlDllModule = LoadCtrlDll(name);
    if (CtrlDllModule && BindCtrlDll()) {
      std::strncpy(CtrlDllName, name, PathSize - 1);
      SetCtrlComName(CtrlDllName);
      DriverCommandsGreyed = FALSE;
      return;
    }
    // The switch failed: the current name goes back into the files, and
    // with the old library gone nothing may call into one.
    SetDriverCommands(MF_UNCHECKED);
    SetCtrlComName(CtrlDllName);
    ForgetDriver();
    return;
  }
  SetDriverCommands(MF_UNCHECKED);
  SetCtrlComName(CtrlDllName);
}

void ReleaseCtrlDll() {
  ConnectionActive = FALSE;
  DriverEntryPoints = {};
  if (CtrlDllModule) FreeLibrary(CtrlDllModule);
  CtrlDllModule = nullptr;
}
