// COM port numbers and the devices behind them.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace plat::comm {

class Port;

// The device path behind COMn, empty when there is none: the win.ini
// [ports] entry, else the USB serial devices present that no entry names,
// as COM3, COM4 and so on, skipping the numbers that entries use.
std::string device_for(int com);
std::string auto_device(int com, const std::set<int>& mapped, const std::vector<std::string>& present);
// Name order, with a trailing number by value: ttyUSB2 before ttyUSB10.
void sort_device_names(std::vector<std::string>& names);
// The port object open on COMn, else null.
std::shared_ptr<Port> open_port(int com);

}  // namespace plat::comm
