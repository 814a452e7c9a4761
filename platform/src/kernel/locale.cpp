// The user's locale (from LANG), the version answered, the system's error
// texts.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "kernel/paths.h"

namespace {

struct Locale {
  LANGID id;
  const char* lang;     // LANG's language part
  const char* country;  // LANG's territory part, "" for the language's default
  const char* name;     // LOCALE_SLANGUAGE
  const char* english;  // LOCALE_SENGLANGUAGE
  const char* abbrev;   // LOCALE_SABBREVLANGNAME
  const char* native;   // LOCALE_SNATIVELANGNAME, in Windows-1252
  const char* dial;     // LOCALE_ICOUNTRY
  const char* country_name;
  const char* country_abbrev;
  const char* decimal;
  const char* thousand;
  const char* list;
  const char* measure;  // "0" metric, "1" US
};

const Locale kLocales[] = {
    {0x0409, "en", "US", "English (United States)", "English", "ENU", "English", "1", "United States", "USA", ".", ",", ",", "1"},
    {0x0809, "en", "GB", "English (United Kingdom)", "English", "ENG", "English", "44", "United Kingdom", "GBR", ".", ",", ",", "0"},
    {0x040C, "fr", "FR", "French (France)", "French", "FRA", "fran\xe7" "ais", "33", "France", "FRA", ",", "\xa0", ";", "0"},
    {0x080C, "fr", "BE", "French (Belgium)", "French", "FRB", "fran\xe7" "ais", "32", "Belgium", "BEL", ",", ".", ";", "0"},
    {0x0C0C, "fr", "CA", "French (Canada)", "French", "FRC", "fran\xe7" "ais", "2", "Canada", "CAN", ",", "\xa0", ";", "0"},
    {0x100C, "fr", "CH", "French (Switzerland)", "French", "FRS", "fran\xe7" "ais", "41", "Switzerland", "CHE", ".", "'", ";", "0"},
    {0x140C, "fr", "LU", "French (Luxembourg)", "French", "FRL", "fran\xe7" "ais", "352", "Luxembourg", "LUX", ",", ".", ";", "0"},
    {0x0407, "de", "DE", "German (Germany)", "German", "DEU", "Deutsch", "49", "Germany", "DEU", ",", ".", ";", "0"},
    {0x0807, "de", "CH", "German (Switzerland)", "German", "DES", "Deutsch", "41", "Switzerland", "CHE", ".", "'", ";", "0"},
    {0x0C07, "de", "AT", "German (Austria)", "German", "DEA", "Deutsch", "43", "Austria", "AUT", ",", ".", ";", "0"},
    {0x1007, "de", "LU", "German (Luxembourg)", "German", "DEL", "Deutsch", "352", "Luxembourg", "LUX", ",", ".", ";", "0"},
};

const Locale& locale_of(LANGID id) {
  for (const Locale& l : kLocales)
    if (l.id == id) return l;
  return kLocales[0];
}

// LANG as "ll_CC.charset@modifier": the locale of that language and
// territory, else the language's first, else English (United States).
LANGID user_language() {
  const char* env = getenv("LANG");
  std::string v = env ? env : "";
  std::string lang = v.substr(0, v.find_first_of("_.@"));
  std::string country;
  if (size_t u = v.find('_'); u != std::string::npos) country = v.substr(u + 1, v.find_first_of(".@", u) - u - 1);
  const Locale* first = nullptr;
  for (const Locale& l : kLocales) {
    if (!plat::equal_nocase(l.lang, lang)) continue;
    if (plat::equal_nocase(l.country, country)) return l.id;
    if (!first) first = &l;
  }
  return first ? first->id : 0x0409;
}

int give(const std::string& s, LPSTR buf, int size) {
  int needed = static_cast<int>(s.size()) + 1;
  if (size == 0) return needed;
  if (!buf || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buf, s.c_str(), needed);
  return needed;
}

struct ErrorText {
  DWORD code;
  const char* text;
};

const ErrorText kErrors[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {11, "An attempt was made to load a program with an incorrect format."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {20, "The system cannot find the device specified."},
    {22, "The device does not recognize the command."},
    {23, "Data error (cyclic redundancy check)."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {38, "Reached the end of the file."},
    {50, "The request is not supported."},
    {56, "The network BIOS command limit has been reached."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {111, "The file name is too long."},
    {112, "There is not enough space on the disk."},
    {114, "The target internal file identifier is incorrect."},
    {121, "The semaphore timeout period has expired."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {131, "An attempt was made to move the file pointer before the beginning of the file."},
    {145, "The directory is not empty."},
    {157, "The segment is already discarded and cannot be locked."},
    {158, "The segment is already unlocked."},
    {183, "Cannot create a file when that file already exists."},
    {193, "%1 is not a valid Win32 application."},
    {203, "The system could not find the environment option that was entered."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {288, "Attempt to release mutex not owned by caller."},
    {298, "Too many posts were made to a semaphore."},
    {317, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {401, "The thread is not in background processing mode."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {996, "Overlapped I/O event is not in a signaled state."},
    {997, "Overlapped I/O operation is in progress."},
    {998, "Invalid access to memory location."},
    {1004, "Invalid flags."},
    {1010, "The configuration registry key is invalid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1020, "Cannot create a symbolic link in a registry key that already has subkeys or values."},
    {1114, "A dynamic link library (DLL) initialization routine failed."},
    {1117, "The request could not be performed because of an I/O device error."},
    {1167, "The device is not connected."},
    {1168, "Element not found."},
    {1248, "No more local devices."},
    {1400, "Invalid window handle."},
    {1460, "This operation returned because the timeout period expired."},
    {1627, "Function failed during execution."},
};

// Expands the inserts of a message text: %1..%99 (strings), %n (a line
// break), %% and %0 (ends the text without its line break).
bool expand(const char* text, bool inserts, bool array, va_list* args, std::string* out) {
  std::string s;
  std::vector<std::string> values;
  for (const char* p = text; *p; ++p) {
    if (*p != '%' || !inserts) {
      s += *p;
      continue;
    }
    ++p;
    if (*p == 0) break;
    if (*p == '0') {
      *out = s;
      return true;
    }
    if (*p == 'n') {
      s += "\r\n";
      continue;
    }
    if (*p < '1' || *p > '9') {
      s += *p;  // %% and any other character stand for that character
      continue;
    }
    int n = *p - '0';
    if (p[1] >= '0' && p[1] <= '9') n = n * 10 + (*++p - '0');
    if (*(p + 1) == '!') {  // a printf format: only !s! is known
      const char* close = std::strchr(p + 2, '!');
      if (!close) return false;
      p = close;
    }
    if (!args) return false;
    // The arguments up to the highest insert seen so far, read in order.
    while (static_cast<int>(values.size()) < n) {
      const char* v;
      if (array)
        v = reinterpret_cast<const char*>(reinterpret_cast<const DWORD_PTR*>(args)[values.size()]);
      else
        v = va_arg(*args, const char*);
      values.push_back(v ? v : "(null)");
    }
    s += values[static_cast<size_t>(n - 1)];
  }
  *out = s;
  return true;
}

}  // namespace

LANGID WINAPI GetUserDefaultLangID(void) { return user_language(); }
LANGID WINAPI GetSystemDefaultLangID(void) { return user_language(); }
LCID WINAPI GetUserDefaultLCID(void) { return MAKELCID(user_language(), SORT_DEFAULT); }
LCID WINAPI GetSystemDefaultLCID(void) { return MAKELCID(user_language(), SORT_DEFAULT); }

int WINAPI GetLocaleInfoA(LCID lcid, DWORD type, LPSTR buf, int size) {
  if (size < 0 || (size > 0 && !buf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  LANGID id = LANGIDFROMLCID(lcid);
  if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || id == 0) id = user_language();
  const Locale& l = locale_of(id);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04x", l.id);
  switch (type & ~LOCALE_NOUSEROVERRIDE) {
    case LOCALE_ILANGUAGE:
    case LOCALE_IDEFAULTLANGUAGE: return give(hex, buf, size);
    case LOCALE_SLANGUAGE: return give(l.name, buf, size);
    case LOCALE_SENGLANGUAGE: return give(l.english, buf, size);
    case LOCALE_SABBREVLANGNAME: return give(l.abbrev, buf, size);
    case LOCALE_SNATIVELANGNAME: return give(l.native, buf, size);
    case LOCALE_ICOUNTRY: return give(l.dial, buf, size);
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGCOUNTRY: return give(l.country_name, buf, size);
    case LOCALE_SABBREVCTRYNAME: return give(l.country_abbrev, buf, size);
    case LOCALE_SDECIMAL: return give(l.decimal, buf, size);
    case LOCALE_STHOUSAND: return give(l.thousand, buf, size);
    case LOCALE_SLIST: return give(l.list, buf, size);
    case LOCALE_IMEASURE: return give(l.measure, buf, size);
  }
  SetLastError(ERROR_INVALID_FLAGS);
  return 0;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info ||
      (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) && info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::strcpy(info->szCSDVersion, "Service Pack 1");
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(info);
    ex->wServicePackMajor = 1;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}

DWORD WINAPI GetVersion(void) { return (7601u << 16) | (1u << 8) | 6u; }

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD id, DWORD, LPSTR buffer, DWORD size, va_list* args) {
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* text = nullptr;
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    text = static_cast<const char*>(source);
  } else if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
    for (const ErrorText& e : kErrors)
      if (e.code == id) text = e.text;
  }
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  std::string s;
  if (!expand(text, !(flags & FORMAT_MESSAGE_IGNORE_INSERTS), flags & FORMAT_MESSAGE_ARGUMENT_ARRAY, args, &s)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!(flags & FORMAT_MESSAGE_FROM_STRING)) s += "\r\n";
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    size_t n = std::max<size_t>(s.size() + 1, size);
    auto* p = static_cast<char*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, n));
    if (!p) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(p, s.c_str(), s.size() + 1);
    *reinterpret_cast<LPSTR*>(buffer) = p;
    return static_cast<DWORD>(s.size());
  }
  if (size < s.size() + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}
