// A profile section read once and answered key by key.
#include "model/profile_copy.h"

#include <cstring>

namespace {

bool SameName(const char* a, const char* b, size_t bLength) {
  size_t i = 0;
  for (; i < bLength && a[i]; i++)
    if (CharUpperA((LPSTR)(UINT_PTR)(BYTE)a[i]) != CharUpperA((LPSTR)(UINT_PTR)(BYTE)b[i])) return false;
  return i == bLength && !a[i];
}

DWORD CopyOut(const char* s, size_t length, char* text, DWORD size) {
  if (!text || size == 0) return 0;
  size_t n = length < size - 1 ? length : size - 1;
  memcpy(text, s, n);
  text[n] = 0;
  return (DWORD)n;
}

}  // namespace

bool ProfileSectionCopy::Take(const char* section, const char* file) {
  Drop();
  // Large enough for any section a program of this kind writes; one that
  // does not fit is read key by key instead.
  std::vector<char> buffer(64 * 1024);
  DWORD n = GetPrivateProfileSectionA(section, buffer.data(), (DWORD)buffer.size(), file);
  if (n >= buffer.size() - 2) return false;
  // Items "name=value" for the keys (both trimmed, quotes kept); other lines
  // hold no '=' past their first character.
  for (const char* item = buffer.data(); *item; item += strlen(item) + 1) {
    const char* eq = strchr(item, '=');
    if (!eq || eq == item) continue;
    keys_.emplace_back(std::string(item, eq), std::string(eq + 1));
  }
  section_ = section;
  held_ = true;
  return true;
}

void ProfileSectionCopy::Drop() {
  held_ = false;
  section_.clear();
  keys_.clear();
}

bool ProfileSectionCopy::Holds(const char* section) const {
  return held_ && section && SameName(section, section_.data(), section_.size());
}

DWORD ProfileSectionCopy::Get(const char* key, const char* def, char* text, DWORD size) const {
  for (const auto& [name, value] : keys_) {
    if (!SameName(key, name.data(), name.size())) continue;
    size_t from = 0, length = value.size();
    if (length >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) from = 1, length -= 2;
    return CopyOut(value.data() + from, length, text, size);
  }
  const char* d = def ? def : "";
  size_t length = strlen(d);
  while (length > 0 && (d[length - 1] == ' ' || d[length - 1] == '\t')) length--;
  return CopyOut(d, length, text, size);
}
