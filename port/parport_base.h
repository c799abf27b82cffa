// Where the kernel says a parallel port's registers are. The parport driver writes each port's
// base address (and its ECP block's, after a tab) in decimal to
// /proc/sys/dev/parport/parportN/base-addr; PCI and PCIe cards sit wherever the system put them,
// so that file, not the LPT number, gives the address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "port/os_calls.h"

namespace port {

inline constexpr const char* kLpt1BaseAddrFile = "/proc/sys/dev/parport/parport0/base-addr";
inline constexpr const char* kLpt2BaseAddrFile = "/proc/sys/dev/parport/parport1/base-addr";

// The base-addr file of the port whose usual data register is `base` (LPT1 or LPT2), or null.
const char* BaseAddrFileFor(std::uint16_t base);

// The first number of a base-addr text, when it is a decimal port address whose three
// registers all fit below 0x10000 and is not 0; otherwise nothing.
std::optional<std::uint16_t> ParseBaseAddr(const std::string& text);

// What reading a base-addr file gave.
struct BaseAddrReading {
  std::optional<std::uint16_t> base;  // nothing when the file is missing, unreadable or malformed
  std::string trouble;                // when there is no base: why, e.g. "...: No such file..."
};

// Reads and parses `file` through `os`; never fails beyond an empty `base`.
BaseAddrReading ReadBaseAddr(OsCalls& os, const char* file);

}  // namespace port
