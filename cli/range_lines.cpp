#include "cli/range_lines.h"

#include "jtag/hex8.h"

namespace cli {
namespace {

using jtag::Hex8;

// ".." after a byte that is the first of several.
std::string Byte(std::uint8_t byte, const program::DifferingRange& range) {
  return Hex8(byte).substr(6) + (range.bytes > 1 ? ".." : "");
}

std::string Line(const program::DifferingRange& range, bool blank_check) {
  std::string text = Hex8(range.first);
  if (range.last != range.first) text += ".." + Hex8(range.last);
  text +=
      ": " + std::to_string(range.bytes) + (range.bytes == 1 ? " byte differs" : " bytes differ");
  if (blank_check)
    return text + ", flash holds " + Byte(range.flash_byte, range) + " where 0xFF was expected";
  return text + ", flash " + Byte(range.flash_byte, range) + " where the file has " +
         Byte(range.expected_byte, range);
}

}  // namespace

std::vector<std::string> RangeLines(const program::Outcome& outcome) {
  const bool blank_check = outcome.failure == program::Failure::kNotBlank;
  if (!blank_check && outcome.failure != program::Failure::kVerifyMismatch) return {};
  std::vector<std::string> lines;
  for (const program::DifferingRange& range : outcome.ranges)
    lines.push_back(Line(range, blank_check));
  return lines;
}

std::string RangeCount(const program::Outcome& outcome) {
  const std::uint32_t count = outcome.range_count;
  std::string text = " in " + std::to_string(count) + (count == 1 ? " range" : " ranges");
  if (count > outcome.ranges.size())
    text += ", the first " + std::to_string(outcome.ranges.size()) + " above";
  return text;
}

}  // namespace cli
