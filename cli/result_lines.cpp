#include "cli/result_lines.h"

#include <array>
#include <cstdio>

#include "jtag/hex8.h"
#include "jtag/jtag_tap.h"

namespace cli {
namespace {

using jtag::Hex8;
using program::Outcome;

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

std::string Window(const ResultContext& context) {
  return Hex8(context.window.FlashBase) + ".." +
         Hex8(context.window.FlashBase + context.window.FlashSize - 1);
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
  return text + " in " + Seconds(c.seconds);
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
                  return std::to_string(o.count) + " bytes read into " +
                         FileWord(c, "standard output") + " in " + Seconds(c.seconds);
                }},
    ResultEntry{CommandId::kVerify,
                [](const Outcome& o, const ResultContext& c) {
                  return std::to_string(o.count) + " bytes match " + FileWord(c, "standard input");
                }},
    ResultEntry{
        CommandId::kBlankCheck,
        [](const Outcome&, const ResultContext& c) { return "all 0xFF (" + Window(c) + ")"; }},
};

}  // namespace

std::string ResultLine(const Outcome& outcome, const ResultContext& context) {
  for (const ResultEntry& entry : kResults)
    if (entry.id == context.id) return entry.result(outcome, context);
  return {};
}

}  // namespace cli
