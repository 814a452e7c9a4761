// Configuration files, run parameters and path helpers.
#include "model/config.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

// LayoutDir and ProgramDir must be filled before FindIniFile, which looks for the master file in
// them and in their parents.
char LayoutDir[PathSize];
char ProgramDir[PathSize];
char MainIniPath[PathSize];
char WorkIniPath[PathSize];
char CtrlDllName[PathSize];
ParameterSet Parameters;
HINSTANCE ResourceInstance = nullptr;
BOOL AudioEnabled = FALSE;
// Answers nonzero when audio has started. While it is null, AudioEnabled cannot become TRUE.
int (*ParametersAudioOn)() = nullptr;
void (*ParametersAudioOff)() = nullptr;

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Accepts both slashes and answers a pointer into path itself, or null when there is none.
const char* LastSeparator(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p; p++)
    if (IsSeparator(*p)) last = p;
  return last;
}

void CopyPath(char* to, const char* from, size_t size) {
  if (size == 0) return;
  // strncpy writes no terminator when the source fills the buffer, so the last byte is set by
  // hand.
  strncpy(to, from, size - 1);
  to[size - 1] = 0;
}

// folder + "\" + name, cut to a path buffer.
void JoinPath(char* out, const char* folder, const char* name) {
  std::string joined = std::string(folder) + "\\" + name;
  CopyPath(out, joined.c_str(), PathSize);
}

// Whole files through the platform's file calls. The configuration files
// are text files with CR LF line ends; "text" reading turns CR LF into LF
// and text writing LF into CR LF.
bool LoadFile(const char* path, std::string& data) {
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  // Cleared only once the file is open: a missing file leaves data alone, while a failed read
  // leaves the part read so far and answers false.
  data.clear();
  char chunk[16384];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(f, chunk, sizeof chunk, &got, nullptr)) && got > 0) data.append(chunk, got);
  CloseHandle(f);
  return ok;
}

// The two failures are kept apart because EnsureMainIni moves to the fallback folder only when the
// file could not be created.
enum StoreResult { Stored, NotCreated, NotWritten };

StoreResult StoreFile(const char* path, const std::string& data) {
  // CREATE_ALWAYS empties an existing file at once, so a failed write loses the old content;
  // FixIniLineEnds therefore writes to a second file.
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return NotCreated;
  DWORD written = 0;
  // Empty data succeeds without a write, and a short write counts as a failure.
  BOOL ok = data.empty() || (WriteFile(f, data.data(), (DWORD)data.size(), &written, nullptr) && written == data.size());
  CloseHandle(f);
  return ok ? Stored : NotWritten;
}

// Each LF gets a CR, even one that already has it, so text read from a file must pass through
// ToText first.
std::string FromText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Drops a CR only directly before an LF; a lone CR stays.
std::string ToText(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); i++)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) out += bytes[i];
  return out;
}

// The temporary folder (TEMP, else TMP, at most 255 characters) + "\" +
// name, else the name in the current folder.
void FallbackPath(char* path, const char* name) {
  const char* temp = getenv("TEMP");
  // An empty TEMP counts as not set.
  if (!temp || !*temp) temp = getenv("TMP");
  if (temp && *temp) {
    char folder[256];
    CopyPath(folder, temp, sizeof folder);
    JoinPath(path, folder, name);
  } else {
    // The current folder, named so that the profile calls find the same file.
    JoinPath(path, ".", name);
  }
}

// A file that can be read and holds at least `bytes` bytes (read, not
// sized: some files report no size).
bool FileOfAtLeast(const char* path, DWORD bytes) {
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  // Reading stops as soon as enough bytes are in, so a large file costs no more than a small one.
  char chunk[64];
  DWORD total = 0, got = 0;
  while (total < bytes && ReadFile(f, chunk, sizeof chunk, &got, nullptr) && got > 0) total += got;
  CloseHandle(f);
  return total >= bytes;
}

// Signed decimal scan: leading blanks and a sign, then digits; false when
// the text holds no number (the value is then left alone).
bool ScanDecimal(const char* text, LONG* value) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  // A sign without a digit is no number. Text after the digits is ignored: "12abc" gives 12.
  if (*p < '0' || *p > '9') return false;
  long long v = 0;
  // Once v is past INT_MAX further digits are skipped, so it cannot overflow; 99999999999 ends up
  // as INT_MAX.
  for (; *p >= '0' && *p <= '9'; p++)
    if (v <= INT_MAX) v = v * 10 + (*p - '0');
  if (negative) v = -v;
  *value = (LONG)(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v);
  return true;
}

// One [PARAMETERS] key: where it is read, its default text and range, and
// what it stores.
enum Conversion { AsIs, Flag, Times1000, MphScale, Minus1, Plus1, ActionDistance, SignalsText, AudioSwitch };

struct ParameterKey {
  const char* key;
  bool master;  // read from the master file, else from the working file
  const char* defaultText;
  // Flags, AUDIO and SIGNALS ignore the range, and ActionDistance uses only the upper bound.
  LONG low, high;
  Conversion conversion;
  // At most one of the two pointers is set; with both null, the conversion itself does the
  // storing.
  LONG* setting;
  BYTE* byteSetting;
};

#define P(field) &Parameters.field, nullptr
#define PB(field) nullptr, &Parameters.field
// The order matters. MPH must stand before SPEEDSCALEFACTOR, whose conversion reads it, and a key
// whose text holds no number takes over the value left by the key before it.
const ParameterKey ParameterKeys[] = {
    {"ENHANCEDTRAF", false, "1", 0, 0, Flag, P(EnhancedTraf)},
    {"DYNSYNCHRO", false, "4", 0, 8, AsIs, P(DynSynchro)},
    {"FORSEENDIST", true, "24", 16, 64, AsIs, P(ForseenDist)},
    {"ACTIONDIST", true, "ACTIONDIST", INT_MIN, 8, ActionDistance, P(ActionDist)},
    {"TUNNELAUDIO", true, "20", 0, 100, AsIs, PB(TunnelAudio)},
    {"SEMIAUTO", false, "0", 0, 0, Flag, P(SemiAuto)},
    {"MPH", false, "0", 0, 0, Flag, P(Mph)},
    {"SPEEDSCALEFACTOR", false, "1000", 100, 5000, MphScale, P(SpeedScaleFactor)},
    {"SWITCHSETDIST", false, "16", 8, 64, AsIs, P(SwitchSetDist)},
    {"OPSIGCTRLDIST", false, "12", 6, 64, AsIs, P(OpSigCtrlDist)},
    {"LCROSSLEAVE", false, "1", 1, 16, AsIs, P(LCrossLeave)},
    {"LCROSSDETECT", false, "10", 6, 64, AsIs, P(LCrossDetect)},
    {"SECTFREEDIST", false, "2", 1, 16, AsIs, P(SectFreeDist)},
    {"SETOPSIGGREEN", false, "1", 0, 0, Flag, P(SetOpSigGreen)},
    {"SLOPEINCIDENCE", false, "2", 1, 10, AsIs, P(SlopeIncidence)},
    {"SYNCTIMEOUT", false, "20", 1, 60, Times1000, P(SyncTimeout)},
    {"BACK_EMF", false, "0", 0, 0, Flag, P(BackEmf)},
    {"SHADETUNNELS", false, "0", 0, 0, Flag, P(ShadeTunnels)},
    {"SLIDEPOTS", false, "0", 0, 0, Flag, P(SlidePots)},
    {"AUDIO", false, "1", 0, 0, AudioSwitch, nullptr, nullptr},
    {"SIGNALS", false, "GENERIC", 0, 0, SignalsText, nullptr, nullptr},
    {"RFRSHLOC", true, "1", 0, 0, Flag, P(RfrshLoc)},
    {"SPSMOOTH", true, "5", 1, 20, AsIs, PB(SpSmooth)},
    {"WAITRFRESHTIME", true, "250", 100, 5000, AsIs, P(WaitRfreshTime)},
    {"STPRFRSH", true, "0", 0, 0, Flag, P(StpRfrsh)},
    {"VISIBILITY", true, "3", 2, 5, Minus1, PB(Visibility)},
    {"ELECBLOCKDIST", true, "16", 8, 64, AsIs, P(ElecBlockDist)},
    {"CONTEXTLOAD", true, "1", 0, 0, Flag, P(ContextLoad)},
    {"DEBOUNCE", true, "5000", 400, 30000, AsIs, P(Debounce)},
    {"CTRLPERIOD", true, "216", 0, 1000, AsIs, P(CtrlPeriod)},
    {"MINIREVWAIT", true, "200", 50, 10000, AsIs, P(MiniRevWait)},
    {"RTEVENTLIFE", true, "200", 50, 5000, AsIs, P(RtEventLife)},
    {"MANSYNCHRO", true, "1", 0, 0, Flag, P(ManSynchro)},
    {"SYNCBLKOVERSIG", true, "0", 0, 0, Flag, P(SyncBlkOverSig)},
    {"SYNCDETOVERSIG", true, "0", 0, 0, Flag, P(SyncDetOverSig)},
    {"HINT", true, "1", 0, 0, Flag, P(Hint)},
    {"COLDSTART", true, "0", 0, 0, Flag, P(ColdStart)},
    {"REPEATCMD", true, "0", 0, 15, Plus1, PB(RepeatCmd)},
    {"ITIINSTANRUN", true, "0", 0, 0, Flag, P(ItiInstanRun)},
    {"DYNLCREFRESH", true, "1", 0, 0, Flag, P(DynLcRefresh)},
    {"ASKTOSAVE", true, "1", 0, 0, Flag, P(AskToSave)},
};
#undef P
#undef PB
// Has to be changed along with the table when a key is added or removed.
static_assert(sizeof ParameterKeys / sizeof ParameterKeys[0] == 41);

// Acts only on a change, so reading the parameters again does not restart running audio. After a
// failed start AudioEnabled stays FALSE and the next reading tries again.
void SwitchAudio(LONG on) {
  if (on && !AudioEnabled) {
    AudioEnabled = ParametersAudioOn && ParametersAudioOn() ? TRUE : FALSE;
  } else if (!on && AudioEnabled) {
    if (ParametersAudioOff) ParametersAudioOff();
    AudioEnabled = FALSE;
  }
}

}  // namespace

// ---- path helpers ----

BOOL FileExists(const char* path) {
  // A null or empty path is simply not a file, and a directory does not count as one either.
  if (!path || !*path) return FALSE;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL DirectoryExists(const char* path) {
  if (!path || !*path) return FALSE;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return FALSE;
  // Only the first match is needed, so the search is closed before its attributes are examined.
  FindClose(search);
  return found.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY;
}

void CollapseDotDot(char* path) {
  for (;;) {
    char* up = nullptr;
    // Needs a separator on both sides of the dots, so a path that ends in ".." is left as it is.
    for (char* p = path; p[0] && p[1] && p[2] && p[3]; p++) {
      if (IsSeparator(p[0]) && p[1] == '.' && p[2] == '.' && IsSeparator(p[3])) {
        up = p;
        break;
      }
    }
    if (!up) return;
    char* before = nullptr;
    for (char* p = path; p < up; p++)
      if (IsSeparator(*p)) before = p;
    if (!before) {
      *up = 0;
      return;
    }
    // In C:\a\b\..\c the part from the separator before b is replaced by \c, giving C:\a\c. The
    // ranges overlap, hence memmove. Each pass shortens the path, so the loop ends.
    memmove(before, up + 3, strlen(up + 3) + 1);
  }
}

DWORD GetProgramDir(char* buffer, DWORD size) {
  char name[PathSize] = {};
  // One byte less than the zeroed buffer, so the name is terminated even when it is cut. The
  // result is the system's length for the whole program path, not for the folder.
  DWORD reported = GetModuleFileNameA(nullptr, name, sizeof name - 1);
  CollapseDotDot(name);
  char* last = (char*)LastSeparator(name);
  if (last) *last = 0;
  CopyPath(buffer, name, size);
  return reported;
}

DWORD GetCurrentDir(char* buffer, DWORD size) {
  char folder[PathSize] = {};
  DWORD reported = GetCurrentDirectoryA(sizeof folder - 1, folder);
  // When the buffer is too small the call answers the size it needs and the content is not usable,
  // so the folder is emptied.
  if (reported >= sizeof folder) folder[0] = 0;
  CollapseDotDot(folder);
  size_t n = strlen(folder);
  if (n > 0 && IsSeparator(folder[n - 1])) folder[n - 1] = 0;
  CopyPath(buffer, folder, size);
  return reported;
}

const char* FileNamePart(const char* path) {
  // Overwritten by the next call, so a caller that needs the name for longer must copy it, as
  // RefreshLocalIni does.
  static char part[PathSize];
  memset(part, 0, sizeof part);
  if (!path) return part;
  const char* sep = LastSeparator(path);
  // A drive colon serves as separator, so C:x.ini gives x.ini. A bare file name with neither gives
  // an empty string.
  if (!sep) sep = strrchr(path, ':');
  if (!sep) return part;
  char next = sep[1];
  if (next == 0 || next == ' ' || next == '\n') return part;
  CopyPath(part, sep + 1, sizeof part);
  return part;
}

const char* DirectoryPart(const char* path) {
  static char part[PathSize];
  memset(part, 0, sizeof part);
  if (!path) return part;
  const char* sep = LastSeparator(path);
  if (!sep) return part;
  size_t n = (size_t)(sep - path);
  if (n > sizeof part - 1) n = sizeof part - 1;
  memcpy(part, path, n);
  return part;
}

const char* ExtensionPart(const char* path) {
  const char* dot = path ? strrchr(path, '.') : nullptr;
  // Points into path, just behind the last dot: a.tar.gz gives gz.
  return dot ? dot + 1 : "";
}

// ---- the configuration files ----

char* FindIniFile(char* path) {
  char candidates[4][PathSize];
  int count = 0;
  // The order is the priority: LayoutDir, its parent, ProgramDir, its parent.
  for (const char* folder : {LayoutDir, ProgramDir}) {
    JoinPath(candidates[count++], folder, MainIniName);
    const char* parent = LastSeparator(folder);
    if (parent) JoinPath(candidates[count++], std::string(folder, parent).c_str(), MainIniName);
  }
  // If no candidate exists, the path in LayoutDir is answered although there is no file yet.
  int chosen = 0;
  for (int i = 0; i < count; i++) {
    if (FileExists(candidates[i])) {
      chosen = i;
      break;
    }
  }
  CopyPath(path, candidates[chosen], PathSize);
  return path;
}

// mainPath is changed to the fallback path when the file cannot be created, so it must be a buffer
// of PathSize and the caller must go on with the new value.
int EnsureMainIni(char* mainPath) {
  // A readable master of 10 bytes or more is kept, also when it is read-only.
  if (FileOfAtLeast(mainPath, 10)) return 1;
  // The extra 32 bytes hold the fixed text around the longest possible DLL name.
  char text[PathSize + 32];
  snprintf(text, sizeof text, "[DLL]\nCTRLCOM=%s\n", CtrlDllName);
  StoreResult result = StoreFile(mainPath, FromText(text));
  if (result == NotCreated) {
    FallbackPath(mainPath, MainIniName);
    // A fallback master kept from an earlier start is not wiped.
    if (FileOfAtLeast(mainPath, 10)) return 1;
    result = StoreFile(mainPath, FromText(text));
  }
  return result == Stored ? 1 : 0;
}

// Makes the working file a fresh copy of the master, so anything written only to the working file
// is lost. Both paths may be changed to fallbacks.
int RefreshLocalIni(char* mainPath, char* workPath) {
  if (!EnsureMainIni(mainPath)) return 0;
  char name[PathSize];
  CopyPath(name, FileNamePart(workPath), sizeof name);
  // A workPath without any folder gives an empty name part, so the standard name is used.
  if (!*name) CopyPath(name, WorkIniName, sizeof name);
  const char* folder = DirectoryPart(mainPath);
  if (*folder)
    JoinPath(workPath, folder, name);
  else
    CopyPath(workPath, name, PathSize);  // a master in the current folder
  // A trial write that shows whether the folder can be written before the master is read; the copy
  // at the end replaces it.
  if (StoreFile(workPath, "\r\n") != Stored) {
    FallbackPath(workPath, WorkIniName);
    if (StoreFile(workPath, "\r\n") != Stored) return 0;
  }
  std::string master;
  if (!LoadFile(mainPath, master)) return 0;
  std::string text = ToText(master);
  // The limit counts characters with plain LF ends, so the stored file can be longer by one CR per
  // line.
  if (text.size() > IniCopyLimit) text.resize(IniCopyLimit);
  return StoreFile(workPath, FromText(text)) == Stored ? 1 : 0;
}

void FixIniLineEnds(const char* path) {
  std::string data;
  if (!LoadFile(path, data) || data.empty()) return;
  bool bareLineFeed = false;
  // One LF without a CR before it is enough; a file without any is not rewritten.
  for (size_t i = 0; i < data.size() && !bareLineFeed; i++)
    bareLineFeed = data[i] == '\n' && (i == 0 || data[i - 1] != '\r');
  if (!bareLineFeed) return;
  std::string fixed;
  fixed.reserve(data.size() + data.size() / 16);
  for (char c : data) {
    // All CRs are dropped and one is put before each LF, so mixed line ends come out alike and a
    // lone CR disappears.
    if (c == '\r') continue;
    if (c == '\n') fixed += '\r';
    fixed += c;
  }
  // Written beside the file and renamed over it, so that a failed write
  // leaves the file as it was.
  std::string temp = std::string(path) + ".tmp";
  if (StoreFile(temp.c_str(), fixed) != Stored || !MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING))
    DeleteFileA(temp.c_str());
}

void ReadParameters() {
  // With all names null this makes Windows drop its cached copy of the file, so the values below
  // are read from disk.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
  LONG scan = 1;  // what the first key takes when its text holds no number
  for (const ParameterKey& k : ParameterKeys) {
    char text[64];
    GetPrivateProfileStringA("PARAMETERS", k.key, k.defaultText, text, sizeof text, k.master ? MainIniPath : WorkIniPath);
    // Leaves scan alone when the text is no number, so the value of the key before carries over. A
    // missing ACTIONDIST after a FORSEENDIST of 24 starts from 24.
    ScanDecimal(text, &scan);
    LONG v = scan;
    switch (k.conversion) {
      case Flag:
      case AudioSwitch:
      case SignalsText:
        v = v != 0;
        scan = v;
        break;
      case ActionDistance:
        // The value carried on is cut at 63, while the setting itself is cut at 8 further down: 24
        // is stored as 8, but scan stays 24.
        if (v > 63) v = 63;
        scan = v;
        break;
      default:
        if (v < k.low) v = k.low;
        if (v > k.high) v = k.high;
        scan = v;
        break;
    }
    switch (k.conversion) {
      // Changes only the stored value: 20 is stored as 20000, and scan keeps 20 for the next key.
      case Times1000: v *= 1000; break;
      case MphScale: if (Parameters.Mph) v = v * 5 / 8; break;  // x 0.625, truncated
      // Unlike the others, the lowered value is also carried on: 3 is stored as 2 and scan becomes
      // 2.
      case Minus1: v -= 1; scan = v; break;
      case Plus1: v += 1; break;
      case ActionDistance: if (v > k.high) v = k.high; break;
      case AudioSwitch: SwitchAudio(v); break;
      case SignalsText:
        // The comparison is exact, upper case included; any other text selects the generic
        // symbols.
        Parameters.FrenchSymbols = strcmp(text, "FRANCE") == 0;
        Parameters.GenericSymbols = !Parameters.FrenchSymbols;
        break;
      default: break;
    }
    if (k.setting) *k.setting = v;
    // The cast loses nothing, since the ranges of the byte settings end at 100 at most.
    if (k.byteSetting) *k.byteSetting = (BYTE)v;
  }
}

const char* GetCtrlLang() {
  static char name[PathSize];
  GetPrivateProfileStringA("DLL", "CTRLLANG", "", name, sizeof name, MainIniPath);
  return name;
}

const char* GetCtrlComName() {
  static char name[64];
  // The working file comes first; the master is asked only when that gives no name.
  GetPrivateProfileStringA("DLL", "CTRLCOM", "", name, sizeof name, WorkIniPath);
  if (!*name) GetPrivateProfileStringA("DLL", "CTRLCOM", "", name, sizeof name, MainIniPath);
  if (!*name) {
    // This default is only returned and not stored in either file.
    strcpy(name, "kblk_32n.dll");
  } else if (strcasecmp(name, "kblk_32m.dll") == 0) {
    strcpy(name, "kblk_32n.dll");
    // Stores the replaced name in both files, so the next call finds it directly.
    SetCtrlComName(name);
  }
  return name;
}

void SetCtrlComName(const char* name) {
  // Both files are written: GetCtrlComName reads the working file first, but RefreshLocalIni
  // rebuilds that one from the master.
  WritePrivateProfileStringA("DLL", "CTRLCOM", name, MainIniPath);
  WritePrivateProfileStringA("DLL", "CTRLCOM", name, WorkIniPath);
}
