// The simulated block-module bus as a program of its own, so that the
// program can be driven against a simulated layout by hand:
//   kblk_sim [--com N] [--pwm K]... [--det K]... [--dev K[:TYPE]]...
// maps a pseudo-terminal to COM N (default 3) in the layer's win.ini, then
// reads commands from its input: "block B 0|1", "det D 0|1", "frames",
// "quit". On leaving it puts back the mapping it replaced.
#include <windows.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/blockbus/sim/bus_sim.h"

namespace {

const char USAGE[] =
    "usage: kblk_sim [--com N] [--pwm K]... [--det K]... [--dev K[:TYPE]]...\n"
    "  --com N        the COM number to answer on, 1 to 24 (default 3)\n"
    "  --pwm K        a PWM board at address K, 0 to 27\n"
    "  --det K        a detector board at address K, 0 to 15\n"
    "  --dev K[:T]    a device board at address K, 0 to 30, of type T:\n"
    "                 1 or 3 single (pulsed outputs), 2 double (default 1)\n"
    "  --help         this text\n"
    "Commands on the input: block B 0|1, det D 0|1, frames, quit.\n";

// A whole decimal number within [low, high].
bool ParseNumber(const char* text, int low, int high, int* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

struct Board {
  char kind;  // 'p', 'd', 'v'
  int address, type;
};

struct Options {
  int com = 3;
  std::vector<Board> boards;
};

// 0 to go on, else the exit status (usage shown).
int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    if (opt == "--help" || opt == "-h") {
      std::fputs(USAGE, stdout);
      return -1;
    }
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool good = false;
    if (opt == "--com") {
      good = ParseNumber(value, 1, 24, &o->com);
    } else if (opt == "--pwm" || opt == "--det") {
      Board b{opt == "--pwm" ? 'p' : 'd', 0, 0};
      good = ParseNumber(value, 0, opt == "--pwm" ? PWM_BOARDS - 1 : DETECTOR_BOARDS - 1, &b.address);
      if (good) o->boards.push_back(b);
    } else if (opt == "--dev") {
      Board b{'v', 0, BOARD_TYPE_DEV_SINGLE};
      std::string v = value ? value : "";
      size_t colon = v.find(':');
      good = ParseNumber(v.substr(0, colon).c_str(), 0, DEV_BOARDS - 1, &b.address) &&
             (colon == std::string::npos || ParseNumber(v.c_str() + colon + 1, 1, 3, &b.type));
      if (good) o->boards.push_back(b);
    } else {
      std::fprintf(stderr, "kblk_sim: unknown option %s\n%s", opt.c_str(), USAGE);
      return 2;
    }
    if (!good) {
      std::fprintf(stderr, "kblk_sim: %s needs %s\n%s", opt.c_str(), value ? "a valid value" : "a value", USAGE);
      return 2;
    }
    ++i;
  }
  return 0;
}

// Ends the input loop (the read fails) so that the mapping is put back.
void OnSignal(int) {}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (int status = ParseOptions(argc, argv, &o)) return status < 0 ? 0 : status;

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);  // no SA_RESTART
  sigaction(SIGTERM, &sa, nullptr);

  char key[16];
  std::snprintf(key, sizeof key, "COM%d", o.com);
  char previous[512];
  const char* none = "\x01";
  GetProfileStringA("ports", key, none, previous, sizeof previous);
  bool hadMapping = std::strcmp(previous, none) != 0;
  int status = 0;
  {
    blocksim::BusSimulator sim(o.com);
    if (!sim.ok()) {
      std::fprintf(stderr, "kblk_sim: cannot map a pseudo-terminal to COM%d\n", o.com);
      status = 1;
    } else {
      for (const auto& b : o.boards) {
        if (b.kind == 'p') sim.addPwmBoard(b.address);
        else if (b.kind == 'd') sim.addDetectorBoard(b.address);
        else sim.addDeviceBoard(b.address, b.type);
      }
      std::printf("COM%d is %s\n", o.com, sim.device().c_str());
      std::fflush(stdout);
      std::string line;
      while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        int n = 0, v = 0;
        in >> cmd >> n >> v;
        if (cmd == "quit") break;
        if (cmd == "block") sim.setBlockOccupied(n, v != 0);
        else if (cmd == "det") sim.setDetectorOccupied(n, v != 0);
        else if (cmd == "frames") {
          for (const auto& f : sim.frames())
            std::printf("%8ld ms  target %d addr %3d cmd %02X len %d\n", f.ms, f.target(), f.address(), f.command(),
                        f.replyLength());
          std::fflush(stdout);
        }
      }
    }
  }
  // The simulator removed its mapping; what was there before comes back.
  if (hadMapping) WriteProfileStringA("ports", key, previous);
  return status;
}
