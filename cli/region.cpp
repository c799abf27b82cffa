#include "cli/region.h"

#include <cctype>
#include <charconv>

#include "jtag/hex8.h"
#include "program/choices.h"

namespace cli {
namespace {

constexpr std::uint64_t kKilo = 1024;
constexpr std::uint64_t kMega = 1024 * 1024;
constexpr std::uint64_t kMaxCount = 0xFFFFFFFF;

// 0x and upper-case digits, as the window's bounds are written beside it.
std::string HexCount(std::uint64_t value) {
  char digits[16];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, 16);
  std::string text(digits, end);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "0x" + text;
}

// "the window of --size 1M, 7FF00000..7FFFFFFF (0x100000 bytes)"
std::string WindowText(const CliOptions& options) {
  const program::FlashWindow window = WindowOf(options);
  return std::string("the window of --size ") +
         (options.capacity == CapacityChoice::k2Mb ? "2M" : "1M") + ", " + Bounds(window) + " (" +
         HexCount(window.FlashSize) + " bytes)";
}

}  // namespace

std::optional<std::uint32_t> ParseByteCount(std::string_view text) {
  std::uint64_t unit = 1;
  if (!text.empty()) {
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
    if (last == 'K' || last == 'M') {
      unit = last == 'K' ? kKilo : kMega;
      text.remove_suffix(1);
    }
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      count > kMaxCount / unit)
    return std::nullopt;
  return static_cast<std::uint32_t>(count * unit);
}

program::FlashWindow WindowOf(const CliOptions& options) {
  return program::WindowOf(options.capacity);
}

bool HasRegion(const CliOptions& options) {
  return options.region_offset.has_value() || options.region_length.has_value();
}

program::FlashWindow RegionOf(const CliOptions& options) {
  const program::FlashWindow window = WindowOf(options);
  const std::uint32_t offset = options.region_offset.value_or(0);
  return {window.FlashBase + offset, options.region_length.value_or(window.FlashSize - offset)};
}

bool TakesRegion(CommandId id) {
  return id == CommandId::kRead || id == CommandId::kVerify || id == CommandId::kBlankCheck;
}

std::string RegionError(const CliOptions& options) {
  if (!HasRegion(options)) return {};
  for (const CommandCall& call : options.commands) {
    const CommandId id = call.command->id;
    if (id != CommandId::kWrite && id != CommandId::kErase) continue;
    return std::string("--offset and --length are for read, verify and blank-check only: ") +
           call.command->name + " always covers the whole window (" + Bounds(WindowOf(options)) +
           "), since erase takes only whole windows; put " + call.command->name +
           " on a command line of its own";
  }
  const std::uint32_t size = WindowOf(options).FlashSize;
  const std::uint64_t offset = options.region_offset.value_or(0);
  const std::uint64_t length = options.region_length.value_or(0);
  const std::string window = WindowText(options);
  if (offset % kRegionAlign != 0)
    return "--offset " + HexCount(offset) + " is not a multiple of 4 (the flash is read in " +
           "4-byte words); " + window;
  if (options.region_length && length % kRegionAlign != 0)
    return "--length " + HexCount(length) + " is not a multiple of 4 (the flash is read in " +
           "4-byte words); " + window;
  if (options.region_length && length < kRegionAlign)
    return "--length " + HexCount(length) + " is less than 4 bytes; " + window;
  if (offset >= size)
    return "--offset " + HexCount(offset) + " lies past the end of " + window +
           ": it must be below " + HexCount(size);
  if (offset + length > size)
    return "--offset " + HexCount(offset) + " --length " + HexCount(length) +
           " ends past the end of " + window + ": " + HexCount(size - offset) +
           " bytes at most are left after that offset";
  return {};
}

std::string Bounds(const program::FlashWindow& window) {
  return jtag::Hex8(window.FlashBase) + ".." + jtag::Hex8(window.FlashBase + window.FlashSize - 1);
}

std::string ImageLimitName(const CliOptions& options) {
  const program::FlashWindow region = RegionOf(options);
  const std::string bytes = std::to_string(region.FlashSize);
  if (!HasRegion(options)) return bytes + "-byte flash window (--size)";
  return bytes + "-byte region " + Bounds(region) + " (--offset, --length)";
}

std::string RegionNote(const CliOptions& options) {
  const program::FlashWindow region = RegionOf(options);
  return "region " + Bounds(region) + ": " + std::to_string(region.FlashSize) +
         " bytes from offset " + HexCount(options.region_offset.value_or(0)) + " of the window " +
         Bounds(WindowOf(options));
}

}  // namespace cli
