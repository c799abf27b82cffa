#include <array>
#include <set>
#include <string_view>
#include <utility>

#include "jtag/jtag_tap.h"

namespace jtag {
namespace {

struct CpuEntry {
  std::uint32_t field;  // IDCODE bits 12..21
  const char* line;
};

// Three field values name the STi5512, two the STi5500.
constexpr std::array<CpuEntry, 11> kCpuTable{{
    {0x001, "CPU : STi5512"},
    {0x002, "CPU : STi5508"},
    {0x005, "CPU : STi5518"},
    {0x006, "CPU : STi5512"},
    {0x007, "CPU : STi5512"},
    {0x0C9, "CPU : STi5500"},
    {0x0CB, "CPU : STi5505"},
    {0x0CD, "CPU : STi5510"},
    {0x193, "CPU : ST20-TP2"},
    {0x198, "CPU : ST20-TP4"},
    {0x1D9, "CPU : STi5500"},
}};

}  // namespace

std::optional<std::string> CpuLineFor(std::uint32_t idcode) {
  const std::uint32_t field = CpuField(idcode);
  for (const auto& entry : kCpuTable)
    if (entry.field == field) return std::string(entry.line);
  return std::nullopt;
}

std::vector<std::string> KnownCpuNames() {
  constexpr std::string_view kLinePrefix = "CPU : ";
  std::set<std::string> names;
  for (const auto& entry : kCpuTable)
    names.insert(std::string(std::string_view(entry.line).substr(kLinePrefix.size())));
  return {names.begin(), names.end()};
}

}  // namespace jtag
