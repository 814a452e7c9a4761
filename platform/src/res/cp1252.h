// Windows-1252 and Unicode: the resource compiler turns script text into
// this code page and the layer turns stored UTF-16 back into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat::cp1252 {

// Code points of bytes 0x80..0x9F; the five unassigned bytes map to
// themselves, as the platform's converter does.
inline constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

inline constexpr char16_t to_unicode(uint8_t b) {
  return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b);
}

// The byte for a code point; false when the code page has none.
inline constexpr bool from_unicode(char32_t c, uint8_t* out) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    *out = uint8_t(c);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == c) {
      *out = uint8_t(0x80 + i);
      return true;
    }
  }
  return false;
}

// Windows-1252 text as UTF-8.
inline std::string to_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    char16_t c = to_unicode(uint8_t(ch));
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// UTF-8 text in Windows-1252: characters the code page lacks, and malformed
// sequences, become `missing`.
inline std::string from_utf8(std::string_view s, char missing = '?') {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint8_t b = uint8_t(s[i]);
    int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = n >= 0 && i + size_t(n) < s.size();
    for (int k = 1; ok && k <= n; ++k) {
      uint8_t t = uint8_t(s[i + size_t(k)]);
      if ((t & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (t & 0x3F);
    }
    if (!ok) {
      out += missing;
      ++i;
      continue;
    }
    i += size_t(n) + 1;
    uint8_t byte;
    out += from_unicode(c, &byte) ? char(byte) : missing;
  }
  return out;
}

}  // namespace plat::cp1252
