// The simulated USB-LocoNet interface as a program of its own, so that the
// program can be driven against it by hand:
//   ln_sim [--com N]
// maps a pseudo-terminal to COM N (default 3) in the layer's win.ini, then
// reads commands from its input: "det D 0|1" (an input report for detector
// index D), "poweroff" (the command station reports power off), "silent
// 0|1", "refuse 0|1" (slot requests refused), "unplug", "replug",
// "messages", "quit".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "drivers/loconet/sim/interface_sim.h"

int main(int argc, char** argv) {
  int com = 3;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--com") && i + 1 < argc) {
      com = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "ln_sim: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  lnsim::LocoNetSimulator sim(com);
  if (!sim.ok()) {
    std::fprintf(stderr, "ln_sim: cannot map a pseudo-terminal to COM%d\n", com);
    return 1;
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
    if (cmd == "det") sim.sendInput(n, v != 0);
    else if (cmd == "poweroff") sim.reportPowerOff();
    else if (cmd == "silent") sim.setSilent(n != 0);
    else if (cmd == "refuse") sim.setRefuseSlots(n != 0);
    else if (cmd == "unplug") sim.unplug();
    else if (cmd == "replug") sim.replug();
    else if (cmd == "messages") {
      for (const auto& m : sim.messages()) {
        std::printf("%8ld ms ", m.ms);
        for (auto b : m.bytes) std::printf(" %02X", b);
        std::printf("\n");
      }
      std::fflush(stdout);
    } else if (!cmd.empty()) {
      std::printf("unknown command %s\n", cmd.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}
