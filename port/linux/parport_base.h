// What the kernel says of a parallel port. The parport driver writes each port's base address
// (and its ECP block's, after a tab) in decimal to /proc/sys/dev/parport/parportN/base-addr;
// PCI and PCIe cards sit wherever the system put them, so that file, not the LPT number, gives
// the address. Beside it, devices/active names the device that has claimed the port ("ppdev0"
// for a program through /dev/parport0, "lp0" for the printer driver), or "none".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "port/os_calls.h"

namespace port {

// The first number of a base-addr text, when it is a decimal port address whose three
// registers all fit below 0x10000 and is not 0; otherwise nothing.
std::optional<std::uint16_t> ParseBaseAddr(const std::string& text);

// What reading a base-addr file gave.
struct BaseAddrReading {
  std::optional<std::uint16_t> base;  // nothing when the file is missing, unreadable or malformed
  std::string trouble;                // when there is no base: why, e.g. "...: No such file..."
};

// Reads and parses `file` through `os`; never fails beyond an empty `base`.
BaseAddrReading ReadBaseAddr(LinuxCalls& os, const char* file);

// The device that holds the port, as its devices/active `file` names it; nothing when the
// file says "none", is empty, or cannot be read.
std::optional<std::string> ReadPortHolder(LinuxCalls& os, const char* file);

}  // namespace port
