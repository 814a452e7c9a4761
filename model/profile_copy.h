// One section of a profile file read once and answered key by key as
// GetPrivateProfileStringA answers, so that a reader of many keys asks the
// file once instead of once per key.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class ProfileSectionCopy {
 public:
  // Reads `section` of `file`; false (and the copy stays empty) when the
  // section does not fit the read buffer, so that the caller asks the file.
  bool Take(const char* section, const char* file);
  void Drop();
  // True while holding a copy of `section` (names compared without regard to
  // case, as the profile compares them).
  bool Holds(const char* section) const;
  // The value of `key` as GetPrivateProfileStringA gives it: the first key of
  // that name (without regard to case), one pair of quotes removed, cut to
  // size - 1 characters; else `def` without its trailing blanks.
  DWORD Get(const char* key, const char* def, char* text, DWORD size) const;

 private:
  bool held_ = false;
  std::string section_;
  std::vector<std::pair<std::string, std::string>> keys_;  // name, value as the section lists them
};
