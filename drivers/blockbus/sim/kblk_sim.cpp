// The simulated block-module bus as a program of its own, so that the
// program can be driven against a simulated layout by hand:
//   kblk_sim [--com N] [--pwm K]... [--det K]... [--dev K[:TYPE]]...
// maps a pseudo-terminal to COM N (default 3) in the layer's win.ini, then
// reads commands from its input: "block B 0|1", "det D 0|1", "frames",
// "quit".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "drivers/blockbus/sim/bus_sim.h"

int main(int argc, char** argv) {
  int com = 3;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--com")) com = std::atoi(argv[i + 1]);
  blocksim::BusSimulator sim(com);
  if (!sim.ok()) {
    std::fprintf(stderr, "kblk_sim: cannot map a pseudo-terminal to COM%d\n", com);
    return 1;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    int k = std::atoi(argv[i + 1]);
    if (opt == "--pwm") sim.addPwmBoard(k);
    else if (opt == "--det") sim.addDetectorBoard(k);
    else if (opt == "--dev") {
      const char* colon = std::strchr(argv[i + 1], ':');
      sim.addDeviceBoard(k, colon ? std::atoi(colon + 1) : 1);
    } else if (opt != "--com") {
      std::fprintf(stderr, "kblk_sim: unknown option %s\n", opt.c_str());
      return 2;
    }
  }
  std::printf("COM%d is %s\n", com, sim.device().c_str());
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
  return 0;
}
