// A look at one of the PC's ports for a listing of them: its ppdev device, where the system
// says its registers are, and whether it could be opened now. Looking never disturbs a port in
// use and never waits: the device is opened and locked without blocking, then closed at once,
// and never claimed, so a printer or another instance of the tool carries on undisturbed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "port/os_calls.h"

namespace port {

enum class PortAvailability {
  kOpenable,      // open and lock succeeded just now
  kMissing,       // no device node, or no port behind it (or no ppdev device for this base)
  kNoPermission,  // the user may not open the device
  kBusy,          // another program holds the device, or the kernel shows the port claimed
  kFailed,        // any other error of the system
};

struct PortProbe {
  std::string device;                 // "/dev/parport0"; empty for a base ppdev does not serve
  std::optional<std::uint16_t> base;  // from base-addr; nothing when it is missing or malformed
  PortAvailability availability = PortAvailability::kMissing;
  std::string why;  // empty when openable; else the reason line an open would give, remedy and all
};

// Looks at the port whose usual data register is `lpt_base` (kLpt1Base: /dev/parport0,
// kLpt2Base: /dev/parport1). Any other base is kMissing with the reason, and touches nothing.
PortProbe ProbePort(OsCalls& os, std::uint16_t lpt_base);

}  // namespace port
