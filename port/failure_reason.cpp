#include "port/failure_reason.h"

#include <cstdio>
#include <cstring>

namespace port {

std::string FailureReason(const std::string& what, int error, const std::string& remedy) {
  return what + ": " + std::strerror(error) + "; " + remedy;
}

std::string PortHex(std::uint16_t port) {
  char text[8];  // "0x" + four digits + terminator
  std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(port));
  return text;
}

std::string PortRangeHex(std::uint16_t from, std::uint16_t count) {
  return PortHex(from) + "-" + PortHex(static_cast<std::uint16_t>(from + count - 1));
}

}  // namespace port
