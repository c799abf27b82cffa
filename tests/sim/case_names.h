// Readable names for table cases whose parameter is a plain number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace sim_test {

// "0x1F" for (0x1F, 2): an instruction, a byte or a word as the hardware documents write it.
inline std::string HexName(std::uint32_t value, int digits) {
  char text[sizeof "0xFFFFFFFF"];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

}  // namespace sim_test
