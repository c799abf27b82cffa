#include "cli/result_lines.h"

#include <array>
#include <cstdio>

#include "board/handler_table.h"
#include "jtag/hex8.h"
#include "jtag/jtag_tap.h"
#include "program/board_facts.h"

namespace cli {
namespace {

using jtag::Hex8;
using program::Outcome;

constexpr std::size_t kSecondsRoom = 32;

using Result = std::string (*)(const Outcome& outcome, const CommandContext& context);

struct ResultEntry {
  CommandId id;
  Result result;
};

std::string Seconds(double seconds) {
  char text[kSecondsRoom];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

std::string Bounds(std::uint32_t base, std::uint64_t size) {
  return Hex8(base) + ".." + Hex8(static_cast<std::uint32_t>(base + size - 1));
}

std::string Window(const CommandContext& context) {
  return Bounds(context.window.FlashBase, context.window.FlashSize);
}

// " at 7FF10000..7FF1FFFF" for `bytes` from the region's start; nothing without a region.
std::string At(const CommandContext& context, std::uint64_t bytes) {
  if (!context.region) return {};
  return " at " + Bounds(context.region->FlashBase, bytes);
}

// The end of read's, write's and verify's lines, in the form sha256sum, certutil and
// Get-FileHash print, so that a dump can be compared with a known-good one.
std::string Checksum(const Outcome& o) {
  if (o.sha256.empty()) return ", no SHA-256 (the system's hash failed)";
  return ", SHA-256 " + o.sha256;
}

std::string FileWord(const CommandContext& context, const char* stream_word) {
  return context.stream ? std::string(stream_word) : context.file;
}

std::string Written(const Outcome& o, const CommandContext& c) {
  std::string text = std::to_string(o.count) + " bytes written";
  if (o.pieces_skipped > 0)
    text += " (" + std::to_string(o.pieces_skipped) + " of " + std::to_string(o.pieces) +
            " pieces all 0xFF, not sent)";
  if (c.read_back) text += " and verified";
  return text + " in " + Seconds(c.seconds) + Checksum(o);
}

std::string Detected(const Outcome& o, const CommandContext&) {
  std::string text = "IDCODE " + Hex8(o.value);
  // The table's line is "CPU : NAME": the name is what a reader wants.
  constexpr std::string_view kCpuLinePrefix = "CPU : ";
  if (const auto line = jtag::CpuLineFor(o.value))
    text += ", " + line->substr(kCpuLinePrefix.size());
  return text;
}

// Four hex digits for a 16-bit ID, two for one that fits a byte.
std::string IdHex(std::uint32_t id) {
  constexpr std::uint32_t kByteMax = 0xFF;
  constexpr std::size_t kShortDigits = 2;
  constexpr std::size_t kLongDigits = 4;
  const std::size_t digits = id > kByteMax ? kLongDigits : kShortDigits;
  return Hex8(id).substr(8 - digits);
}

// The CFI primary command set's usual name.
const char* CommandSetName(std::uint32_t command_set) {
  switch (command_set) {
    case program::kCommandSetAmd:
      return "AMD/JEDEC";
    case program::kCommandSetIntelExtended:
    case program::kCommandSetIntelStandard:
      return "Intel/Sharp";
    default:
      return "unknown";
  }
}

}  // namespace

std::string HandlerWords(const CommandContext& context) {
  if (!context.handler_looked) return "not looked at with --exact";
  if (!context.our_handler) return "not Zelvok Jtag's own handler (no live identity)";
  return "Zelvok Jtag's own handler, version " + std::to_string(board::kHandlerVersion) + ", runs";
}

namespace {

constexpr std::array kResults = {
    ResultEntry{CommandId::kDetect, &Detected},
    ResultEntry{CommandId::kConnect,
                [](const Outcome&, const CommandContext& c) {
                  return "trap handler started (" + c.trap_image + ", " +
                         std::to_string(c.trap_length) + " bytes): " + HandlerWords(c);
                }},
    ResultEntry{CommandId::kErase,
                [](const Outcome& o, const CommandContext& c) {
                  std::string text = "flash window " + Window(c) + " erased";
                  if (o.blocks_total > 0)
                    text += " (" + std::to_string(o.blocks_total) + " erase blocks)";
                  return text;
                }},
    ResultEntry{CommandId::kWrite, &Written},
    ResultEntry{CommandId::kRead,
                [](const Outcome& o, const CommandContext& c) {
                  // "bytes at A..B into": the command's own word is the line's prefix already.
                  const std::string what =
                      c.region ? At(c, o.count).substr(1) + " into " : std::string("read into ");
                  return std::to_string(o.count) + " bytes " + what +
                         FileWord(c, "standard output") + " in " + Seconds(c.seconds) + Checksum(o);
                }},
    ResultEntry{CommandId::kVerify,
                [](const Outcome& o, const CommandContext& c) {
                  return std::to_string(o.count) + " bytes" + At(c, o.count) + " match " +
                         FileWord(c, "standard input") + Checksum(o);
                }},
    ResultEntry{CommandId::kBlankCheck,
                [](const Outcome&, const CommandContext& c) {
                  const program::FlashWindow covered = c.region.value_or(c.window);
                  return "all 0xFF (" + Bounds(covered.FlashBase, covered.FlashSize) + ")";
                }},
};

}  // namespace

std::string ResultLine(const Outcome& outcome, const CommandContext& context) {
  for (const ResultEntry& entry : kResults)
    if (entry.id == context.id) return entry.result(outcome, context);
  return {};
}

std::string MirroredHalvesNote(const Outcome& outcome) {
  if (!outcome.mirrored_halves) return {};
  return "warning: the two halves of the 2 MB window are the same bytes: a 1 MB chip shows up "
         "twice (its address line A20 is not decoded); use --size 1M (the dump was written all "
         "the same)";
}

std::string LooksLike2MbNote(const char* command) {
  return std::string(
             "warning: below the 1 MB window the flash answers with bytes of its own: "
             "the chip looks like 2 MB; use --size 2M (this ") +
         command + " covered " + Hex8(program::kFlashBase1Mb) + ".." +
         Hex8(program::kFlashBase1Mb + program::kFlashSize1Mb - 1) + " only)";
}

std::string SkippedPiecesNote(const Outcome& outcome) {
  if (outcome.pieces_skipped == 0) return {};
  return std::to_string(outcome.pieces_skipped) + " of " + std::to_string(outcome.pieces) +
         " pieces were all 0xFF and not sent (--no-skip sends them)";
}

std::string ReadAgainNote(const Outcome& outcome) {
  if (outcome.blocks_read == 0) return {};
  const std::string count = std::to_string(outcome.blocks_read_again) + " of " +
                            std::to_string(outcome.blocks_read) + " blocks read again";
  if (outcome.blocks_read_again == 0) return count;
  return count + " (a read failed or was not confirmed)";
}

}  // namespace cli

namespace cli {

std::string SizeWords(std::uint64_t bytes) {
  constexpr std::uint32_t kKb = 1024;
  constexpr std::uint32_t kMb = kKb * kKb;
  if (bytes >= kMb && bytes % kMb == 0) return std::to_string(bytes / kMb) + " MB";
  if (bytes >= kKb && bytes % kKb == 0) return std::to_string(bytes / kKb) + " KB";
  return std::to_string(bytes) + " bytes";
}

std::string ChipIds(const program::FlashFindings& f) {
  return "maker " + IdHex(f.maker) + " device " + IdHex(f.device);
}

std::string FlashNote(const program::FlashFindings& f) {
  const std::string ids = ChipIds(f);
  if (!f.usable) return "flash: no chip the trap handler knows (" + ids + ")";
  std::string how = f.cfi ? "CFI command set " : "ID table, command set ";
  return "flash: " + how + Hex8(f.command_set).substr(4) + " (" + CommandSetName(f.command_set) +
         "), x" + std::to_string(f.bus_width * 8) + ", " + SizeWords(f.chip_size) + ", " +
         std::to_string(f.block_count) + " erase blocks, " + ids;
}

std::string ChipLargerNote(const program::FlashFindings& f, const program::FlashWindow& window) {
  if (!f.usable || f.chip_size <= window.FlashSize) return {};
  return "warning: the flash chip is " + SizeWords(f.chip_size) + ", larger than the " +
         SizeWords(window.FlashSize) + " window of --size: erase, write and read cover " +
         Bounds(window.FlashBase, window.FlashSize) + " only; use --size 2M for all of it";
}

}  // namespace cli
