// String calls in the program's character set, Windows-1252.
#include <windows.h>

#include <climits>
#include <cstring>
#include <string>

#include "kernel/paths.h"

namespace {

bool is_lower_1252(unsigned char c) { return plat::upper_1252(static_cast<char>(c)) != static_cast<char>(c); }
bool is_upper_1252(unsigned char c) { return plat::lower_1252(static_cast<char>(c)) != static_cast<char>(c); }
bool is_alpha_1252(unsigned char c) {
  // Letters without a case pair: f with hook, the ordinal indicators,
  // sharp s, micro sign.
  return is_lower_1252(c) || is_upper_1252(c) || c == 0x83 || c == 0xAA || c == 0xBA || c == 0xDF || c == 0xB5;
}

// Formats one number into `out` by the flags of a conversion.
void put_number(std::string& out, unsigned long long mag, bool negative, int base, bool upper, bool left, bool zero,
                bool alt, int width, int precision) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string d;
  do {
    d.insert(d.begin(), digits[mag % base]);
    mag /= base;
  } while (mag);
  if (precision >= 0 && static_cast<int>(d.size()) < precision) d.insert(0, precision - d.size(), '0');
  std::string prefix = negative ? "-" : "";
  if (alt && base == 16) prefix += upper ? "0X" : "0x";
  int pad = width - static_cast<int>(prefix.size() + d.size());
  if (pad <= 0) {
    out += prefix + d;
  } else if (left) {
    out += prefix + d + std::string(pad, ' ');
  } else if (zero && precision < 0) {
    out += prefix + std::string(pad, '0') + d;
  } else {
    out += std::string(pad, ' ') + prefix + d;
  }
}

}  // namespace

int WINAPI lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

LPSTR WINAPI lstrcpyA(LPSTR d, LPCSTR s) {
  if (!d || !s) return nullptr;
  return std::strcpy(d, s);
}

LPSTR WINAPI lstrcpynA(LPSTR d, LPCSTR s, int n) {
  if (!d || n <= 0) return d;
  int i = 0;
  if (s)
    for (; i < n - 1 && s[i]; ++i) d[i] = s[i];
  d[i] = 0;
  return d;
}

LPSTR WINAPI lstrcatA(LPSTR d, LPCSTR s) {
  if (!d || !s) return nullptr;
  return std::strcat(d, s);
}

int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
  int c = plat::compare_nocase(a ? a : "", b ? b : "");
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) {
  int c = lstrcmpiA(a, b);
  if (c != 0) return c;
  if (!a || !b) return 0;
  for (; *a; ++a, ++b)
    if (*a != *b) return is_lower_1252(static_cast<unsigned char>(*a)) ? -1 : 1;
  return 0;
}

int WINAPI wvsprintfA(LPSTR out, LPCSTR fmt, va_list ap) {
  if (!out) return 0;
  if (!fmt) {
    out[0] = 0;
    return 0;
  }
  constexpr size_t kMax = 1023;  // characters, the terminator not counted
  std::string s;
  for (const char* p = fmt; *p && s.size() < kMax; ++p) {
    if (*p != '%') {
      s += *p;
      continue;
    }
    const char* start = p++;
    bool left = false, zero = false, alt = false;
    for (;; ++p) {
      if (*p == '-') left = true;
      else if (*p == '0') zero = true;
      else if (*p == '#') alt = true;
      else break;
    }
    int width = 0, precision = -1;
    while (*p >= '0' && *p <= '9' && width < 1024) width = width * 10 + (*p++ - '0');
    if (*p == '.') {
      precision = 0;
      ++p;
      while (*p >= '0' && *p <= '9' && precision < 1024) precision = precision * 10 + (*p++ - '0');
    }
    bool is_short = false;
    if (*p == 'l' || *p == 'L') {
      ++p;
    } else if (*p == 'h') {
      is_short = true;
      ++p;
    }
    switch (*p) {
      case 'd':
      case 'i': {
        long long v = va_arg(ap, int);
        if (is_short) v = static_cast<short>(v);
        put_number(s, v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v), v < 0,
                   10, false, left, zero, false, width, precision);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned long long v = va_arg(ap, unsigned int);
        if (is_short) v = static_cast<unsigned short>(v);
        put_number(s, v, false, *p == 'u' ? 10 : 16, *p == 'X', left, zero, alt && v != 0, width, precision);
        break;
      }
      case 'c':
      case 'C': {
        char c = static_cast<char>(va_arg(ap, int));
        std::string one(1, c);
        int pad = width - 1;
        s += pad > 0 ? (left ? one + std::string(pad, ' ') : std::string(pad, zero ? '0' : ' ') + one) : one;
        break;
      }
      case 's':
      case 'S': {
        const char* str = va_arg(ap, const char*);
        if (!str) str = "(null)";
        size_t n = std::strlen(str);
        if (precision >= 0 && static_cast<size_t>(precision) < n) n = precision;
        std::string v(str, n);
        int pad = width - static_cast<int>(n);
        s += pad > 0 ? (left ? v + std::string(pad, ' ') : std::string(pad, zero ? '0' : ' ') + v) : v;
        break;
      }
      case '%':
        s += '%';
        break;
      case 0:
        --p;  // a lone '%' at the end is dropped
        break;
      default:
        // Not a conversion: the text after the '%' is copied as it stands.
        s.append(start + 1, p + 1);
        break;
    }
  }
  if (s.size() > kMax) s.resize(kMax);
  std::memcpy(out, s.c_str(), s.size() + 1);
  return static_cast<int>(s.size());
}

int wsprintfA(LPSTR out, LPCSTR fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = wvsprintfA(out, fmt, ap);
  va_end(ap);
  return n;
}

static bool is_char_value(LPCSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

LPSTR WINAPI CharUpperA(LPSTR s) {
  if (is_char_value(s)) {
    auto c = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(s));
    return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(plat::upper_1252(static_cast<char>(c)))));
  }
  for (char* p = s; *p; ++p) *p = plat::upper_1252(*p);
  return s;
}

LPSTR WINAPI CharLowerA(LPSTR s) {
  if (is_char_value(s)) {
    auto c = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(s));
    return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(plat::lower_1252(static_cast<char>(c)))));
  }
  for (char* p = s; *p; ++p) *p = plat::lower_1252(*p);
  return s;
}

DWORD WINAPI CharUpperBuffA(LPSTR s, DWORD n) {
  if (!s) return 0;
  for (DWORD i = 0; i < n; ++i) s[i] = plat::upper_1252(s[i]);
  return n;
}

DWORD WINAPI CharLowerBuffA(LPSTR s, DWORD n) {
  if (!s) return 0;
  for (DWORD i = 0; i < n; ++i) s[i] = plat::lower_1252(s[i]);
  return n;
}

LPSTR WINAPI CharNextA(LPCSTR s) {
  if (!s) return nullptr;
  return const_cast<LPSTR>(*s ? s + 1 : s);
}

LPSTR WINAPI CharPrevA(LPCSTR start, LPCSTR cur) {
  if (!cur) return nullptr;
  return const_cast<LPSTR>(cur > start ? cur - 1 : start);
}

BOOL WINAPI IsCharAlphaA(CHAR ch) { return is_alpha_1252(static_cast<unsigned char>(ch)); }
BOOL WINAPI IsCharAlphaNumericA(CHAR ch) { return IsCharAlphaA(ch) || (ch >= '0' && ch <= '9'); }
BOOL WINAPI IsCharUpperA(CHAR ch) { return is_upper_1252(static_cast<unsigned char>(ch)); }
BOOL WINAPI IsCharLowerA(CHAR ch) { return is_lower_1252(static_cast<unsigned char>(ch)); }

int WINAPI MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  long long p = static_cast<long long>(a) * b;
  long long q = p / c, r = p % c;
  // Round half away from zero.
  if (2 * (r < 0 ? -r : r) >= (c < 0 ? -static_cast<long long>(c) : c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > INT_MAX || q < INT_MIN) return -1;
  return static_cast<int>(q);
}
