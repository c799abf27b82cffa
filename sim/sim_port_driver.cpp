#include "sim/sim_port_driver.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace sim {

namespace {

// An I/O address the way port addresses are usually written: "0x378".
std::string PortName(std::uint16_t port) {
  constexpr std::size_t kRoom = sizeof "0xFFFF";
  char text[kRoom];
  std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(port));
  return text;
}

}  // namespace

bool SimPortDriver::Open(std::uint16_t first, std::uint16_t /*second*/, std::string& why) {
  if (first == base_) return true;
  why = "simulated port " + PortName(base_) + ": no simulated board at " + PortName(first) +
        "; the simulation has boards only at " + PortName(port::kLpt1Base) + " (LPT1) and " +
        PortName(port::kLpt2Base) + " (LPT2)";
  return false;
}

std::string SimPortDriver::Describe() const {
  return "simulated board on " + PortName(base_);
}

port::LptPort::DriverFactory MakeSimDriverFactory(SimBoards& boards) {
  return [&boards] {
    std::vector<std::unique_ptr<port::PortDriver>> drivers;
    drivers.push_back(std::make_unique<SimPortDriver>(boards.lpt1, port::kLpt1Base));
    drivers.push_back(std::make_unique<SimPortDriver>(boards.lpt2, port::kLpt2Base));
    return drivers;
  };
}

}  // namespace sim
