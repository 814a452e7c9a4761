// PDF output read back with poppler's tools (pdfinfo, pdftoppm): page
// counts, pages as pixels, and the files a printer left in a folder.
#pragma once
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "test/test_gdi.h"

namespace pdftest {

// Runs a program (no shell) and gives its standard output; false when it
// cannot run or fails.
inline bool run(const std::vector<std::string>& argv, std::string* out = nullptr) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], 1);
    close(fd[0]);
    close(fd[1]);
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execvp(a[0], a.data());
    _exit(127);
  }
  close(fd[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(fd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (out) *out = text;
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

inline int page_count(const std::string& pdf) {
  std::string info;
  if (!run({"pdfinfo", pdf}, &info)) return -1;
  size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Page `page` (from 1) rendered back at `dpi`.
inline plat::test::Pixels render(const std::string& pdf, int page, int dpi) {
  plat::test::Pixels p;
  std::string prefix = pdf + ".render";
  if (!run({"pdftoppm", "-aa", "no", "-aaVector", "no", "-r", std::to_string(dpi), "-f", std::to_string(page), "-l", std::to_string(page),
            "-singlefile", pdf, prefix}))
    return p;
  std::ifstream f(prefix + ".ppm", std::ios::binary);
  std::string magic;
  int maxv = 0;
  f >> magic >> p.width >> p.height >> maxv;
  f.get();
  std::vector<unsigned char> rgb(size_t(p.width) * size_t(p.height) * 3);
  f.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) p.px.push_back(RGB(rgb[i], rgb[i + 1], rgb[i + 2]));
  return p;
}

inline std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

// A black rectangle r on a white page, read back: black within r, white
// outside it, give or take the renderer's one-pixel soft edge.
inline ::testing::AssertionResult black_at(const plat::test::Pixels& p, RECT r) {
  if (p.empty()) return ::testing::AssertionFailure() << "no picture";
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      bool in = x > r.left && x < r.right - 1 && y > r.top && y < r.bottom - 1;
      bool out = x < r.left - 1 || x > r.right || y < r.top - 1 || y > r.bottom;
      if ((in && p.at(x, y) != kBlack) || (out && p.at(x, y) != kWhite))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << p.at(x, y);
    }
  return ::testing::AssertionSuccess();
}

// A printer of the system profile with its page: w x h device pixels at
// dpi_x by dpi_y, banded in bands of `band` rows or not at all.
inline void set_printer(const std::string& name, const std::string& port, int w, int h, int dpi_x, int dpi_y,
                        bool banding, int band = 64) {
  std::string sec = "Printer:" + name;
  WriteProfileStringA("devices", name.c_str(), ("pdf," + port).c_str());
  WriteProfileStringA(sec.c_str(), "Width", std::to_string(w).c_str());
  WriteProfileStringA(sec.c_str(), "Height", std::to_string(h).c_str());
  WriteProfileStringA(sec.c_str(), "DpiX", std::to_string(dpi_x).c_str());
  WriteProfileStringA(sec.c_str(), "DpiY", std::to_string(dpi_y).c_str());
  WriteProfileStringA(sec.c_str(), "Banding", banding ? "1" : "0");
  WriteProfileStringA(sec.c_str(), "BandHeight", std::to_string(band).c_str());
}

}  // namespace pdftest
