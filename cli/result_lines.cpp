#include "cli/result_lines.h"

#include <array>
#include <cstdio>

#include "jtag/hex8.h"
#include "jtag/jtag_tap.h"

namespace cli {
namespace {

using jtag::Hex8;
using target::Outcome;

constexpr std::size_t kSecondsRoom = 32;

using Result = std::string (*)(const Outcome& outcome, const ResultContext& context);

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

std::string Window(const ResultContext& context) {
  return Bounds(context.window.FlashBase, context.window.FlashSize);
}

// " at 7FF10000..7FF1FFFF" for `bytes` from the region's start; nothing without a region.
std::string At(const ResultContext& context, std::uint64_t bytes) {
  if (!context.region) return {};
  return " at " + Bounds(context.region->FlashBase, bytes);
}

// The end of read's, write's and verify's lines, in the form sha256sum, certutil and
// Get-FileHash print, so that a dump can be compared with a known-good one.
std::string Checksum(const Outcome& o) {
  if (o.sha256.empty()) return ", no SHA-256 (the system's hash failed)";
  return ", SHA-256 " + o.sha256;
}

std::string FileWord(const ResultContext& context, const char* stream_word) {
  return context.stream ? std::string(stream_word) : context.file;
}

std::string Written(const Outcome& o, const ResultContext& c) {
  std::string text = std::to_string(o.count) + " bytes written";
  if (o.pieces_skipped > 0)
    text += " (" + std::to_string(o.pieces_skipped) + " of " + std::to_string(o.pieces) +
            " pieces all 0xFF, not sent)";
  if (c.verified) text += " and verified";
  return text + " in " + Seconds(c.seconds) + Checksum(o);
}

std::string Detected(const Outcome& o, const ResultContext&) {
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
                [](const Outcome&, const ResultContext& c) {
                  return "trap handler started (" + c.trap_image + ", " +
                         std::to_string(c.trap_length) + " bytes)";
                }},
    ResultEntry{CommandId::kErase,
                [](const Outcome&, const ResultContext& c) {
                  return "flash window " + Window(c) + " erased";
                }},
    ResultEntry{CommandId::kWrite, &Written},
    ResultEntry{CommandId::kRead,
                [](const Outcome& o, const ResultContext& c) {
                  // "bytes at A..B into": the command's own word is the line's prefix already.
                  const std::string what =
                      c.region ? At(c, o.count).substr(1) + " into " : std::string("read into ");
                  return std::to_string(o.count) + " bytes " + what +
                         FileWord(c, "standard output") + " in " + Seconds(c.seconds) + Checksum(o);
                }},
    ResultEntry{CommandId::kVerify,
                [](const Outcome& o, const ResultContext& c) {
                  return std::to_string(o.count) + " bytes" + At(c, o.count) + " match " +
                         FileWord(c, "standard input") + Checksum(o);
                }},
    ResultEntry{CommandId::kBlankCheck,
                [](const Outcome&, const ResultContext& c) {
                  const target::FlashWindow covered = c.region.value_or(c.window);
                  return "all 0xFF (" + Bounds(covered.FlashBase, covered.FlashSize) + ")";
                }},
};

}  // namespace

std::string ResultLine(const Outcome& outcome, const ResultContext& context) {
  for (const ResultEntry& entry : kResults)
    if (entry.id == context.id) return entry.result(outcome, context);
  return {};
}

}  // namespace cli
