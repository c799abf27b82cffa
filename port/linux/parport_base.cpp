#include "port/linux/parport_base.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "port/linux/io_permission.h"

namespace port {
namespace {

constexpr unsigned kHighestBase = 0x10000 - kRegistersPerBlock;  // control register at 0xFFFF
constexpr int kDecimal = 10;                                     // the kernel writes "%lu"
constexpr const char* kNoHolder = "none";  // what devices/active says of a port nobody claimed

bool IsSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::optional<std::uint16_t> ParseBaseAddr(const std::string& text) {
  const char* begin = text.data();
  const char* const end = begin + text.size();
  while (begin != end && IsSpace(*begin)) ++begin;
  unsigned value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value, kDecimal);
  if (error != std::errc() || (stop != end && !IsSpace(*stop))) return std::nullopt;
  if (value == 0 || value > kHighestBase) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

BaseAddrReading ReadBaseAddr(LinuxCalls& os, const char* file) {
  BaseAddrReading reading;
  std::string text;
  if (const int error = os.ReadTextFile(file, text); error != 0) {
    reading.trouble = std::string(file) + ": " + std::strerror(error);
    return reading;
  }
  reading.base = ParseBaseAddr(text);
  if (!reading.base) reading.trouble = std::string(file) + " holds no port address";
  return reading;
}

std::optional<std::string> ReadPortHolder(LinuxCalls& os, const char* file) {
  std::string text;
  if (os.ReadTextFile(file, text) != 0) return std::nullopt;
  const auto first = std::find_if_not(text.begin(), text.end(), IsSpace);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), IsSpace).base();
  if (first >= last) return std::nullopt;
  std::string name(first, last);
  if (name == kNoHolder) return std::nullopt;
  return name;
}

}  // namespace port
