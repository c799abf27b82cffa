#include "flash/flash_verify.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "flash/block_reader.h"
#include "flash/command_steps.h"
#include "program/choices.h"
#include "program/log_lines.h"

namespace flash {
using program::kLogBlankOk;
using program::kLogVerifyOk;

using program::Failed;
using program::Failure;
using program::Outcome;

Outcome VerifyFlash(program::ProgramState& state, program::UserInterface& ui,
                    const program::CommandArgs& args) {
  Outcome result;
  if (!BeginFlashCommand(state, ui, result)) return result;

  std::string file;
  program::FlashWindow window;
  files::ImageInput input;
  if (!OpenCommandImage(ui, args, file, window, input, result)) return result;
  const auto length = static_cast<std::uint32_t>(input.Length());
  // At most the window: the image and the flash side by side are a few megabytes.
  std::vector<std::uint8_t> expected(length);
  if (!input.ReadNext(expected.data(), length))
    return EndWith(ui, ReportUnreadable(ui, file, input));
  ui.AppendLog(program::VerifyStartLine(window.FlashBase, length));
  ui.ProcessPendingEvents();

  std::vector<std::uint8_t> flash(std::size_t{length} + kImageSpare, 0);
  std::uint32_t offset = 0;
  BlockTally tally;
  // A block as the file has it, over the part of it that lies within the file.
  const auto as_in_file = [&](std::uint32_t start, const std::uint8_t* bytes, std::uint32_t n) {
    return std::equal(bytes, bytes + std::min(n, length - start), expected.begin() + start);
  };
  const ReadEnd end =
      ReadBlocks(state, ui, window.FlashBase, length, flash.data(), offset, {}, as_in_file, &tally);
  if (auto ended = UnlessReadComplete(ui, end, window.FlashBase, offset))
    return EndWith(ui, *ended);
  Tally(result, tally);
  result.first_block = FirstBlock(flash.data(), offset);
  const auto first = std::mismatch(expected.begin(), expected.end(), flash.begin()).first;
  if (first == expected.end()) {
    ui.AppendLog(kLogVerifyOk);
    result.count = length;
    return EndWith(ui, result);
  }
  std::size_t differing = 0;
  for (std::uint32_t i = 0; i < length; ++i) differing += expected[i] != flash[i] ? 1 : 0;
  const auto first_offset = static_cast<std::uint32_t>(first - expected.begin());
  ui.AppendLog(program::VerifyFailLine(window.FlashBase + first_offset, differing));
  result = Failed(Failure::kVerifyMismatch);
  result.address = window.FlashBase + first_offset;
  result.count = differing;
  result.flash_byte = flash[first_offset];
  result.image_byte = expected[first_offset];
  Tally(result, tally);
  return EndWith(ui, result);
}

Outcome BlankCheckFlash(program::ProgramState& state, program::UserInterface& ui,
                        const program::CommandArgs& /*args*/) {
  Outcome result;
  if (!BeginFlashCommand(state, ui, result)) return result;

  const program::FlashWindow window = program::ReadCapacityChoice(ui);
  ui.AppendLog(program::BlankStartLine(window.FlashBase, window.FlashSize));
  ui.ProcessPendingEvents();

  std::vector<std::uint8_t> flash(std::size_t{window.FlashSize} + kImageSpare, 0);
  std::uint32_t offset = 0;
  BlockTally tally;
  const auto erased = [&](std::uint32_t start, const std::uint8_t* bytes, std::uint32_t n) {
    return std::all_of(bytes, bytes + std::min(n, window.FlashSize - start),
                       [](std::uint8_t b) { return b == kErasedByte; });
  };
  std::optional<std::uint32_t> not_blank;
  // The first programmed byte decides: the rest of a 2 MB window need not be read for it.
  const auto check = [&](std::uint32_t start, std::uint32_t n) {
    const std::uint32_t end = std::min(start + n, window.FlashSize);
    for (std::uint32_t i = start; i < end; ++i) {
      if (flash[i] != kErasedByte) {
        not_blank = i;
        return false;
      }
    }
    return true;
  };
  const ReadEnd end = ReadBlocks(state, ui, window.FlashBase, window.FlashSize, flash.data(),
                                 offset, check, erased, &tally);
  if (auto ended = UnlessReadComplete(ui, end, window.FlashBase, offset))
    return EndWith(ui, *ended);
  result.first_block = FirstBlock(flash.data(), offset);
  if (not_blank) {
    ui.AppendLog(program::BlankFailLine(window.FlashBase + *not_blank));
    result = Failed(Failure::kNotBlank);
    result.address = window.FlashBase + *not_blank;
    Tally(result, tally);
    return EndWith(ui, result);
  }
  Tally(result, tally);
  ui.AppendLog(kLogBlankOk);
  return EndWith(ui, result);
}

}  // namespace flash
