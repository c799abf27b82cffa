#include "cli/result_lines.h"

#include <array>
#include <cstdio>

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

constexpr std::array kResults = {
    ResultEntry{CommandId::kDetect, &Detected},
    ResultEntry{CommandId::kConnect,
                [](const Outcome&, const CommandContext& c) {
                  return "trap handler started (" + c.trap_image + ", " +
                         std::to_string(c.trap_length) + " bytes)";
                }},
    ResultEntry{CommandId::kErase,
                [](const Outcome&, const CommandContext& c) {
                  return "flash window " + Window(c) + " erased";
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
