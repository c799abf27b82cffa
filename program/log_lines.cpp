#include "program/log_lines.h"

#include "jtag/hex8.h"

namespace program {

std::string FileFailLine(const std::string& name) {
  return "File " + name + "  fail";
}

std::string WriteFailLine(std::uint32_t address, std::uint32_t value) {
  return "ADR YAZILAMADI[" + jtag::Hex8(address) + "]=" + jtag::Hex8(value);
}

}  // namespace program
