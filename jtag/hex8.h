// hex8: a number as exactly eight upper-case hexadecimal digits, the form of every number
// in a log line.
#pragma once

#include <cstdint>
#include <string>

namespace jtag {

std::string Hex8(std::uint32_t value);

}  // namespace jtag
