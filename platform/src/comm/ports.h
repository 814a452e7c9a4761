// COM port numbers and the devices behind them.
#pragma once

#include <memory>
#include <string>

namespace plat::comm {

class Port;

// The device path behind COMn, empty when there is none.
std::string device_for(int com);
// The port object open on COMn, else null.
std::shared_ptr<Port> open_port(int com);

}  // namespace plat::comm
