#include "flash/flash_verify.h"

#include <algorithm>
#include <vector>

#include "flash/block_reader.h"
#include "flash/command_region.h"
#include "flash/command_steps.h"
#include "flash/differing_ranges.h"
#include "flash/sha256.h"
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
  // Only a block at the window's base tells what lies below it.
  if (args.region_offset == 0) result.first_block = FirstBlock(flash.data(), offset);
  const Differences differences =
      FindDifferences(flash.data(), expected.data(), length, window.FlashBase);
  if (differences.bytes == 0) {
    ui.AppendLog(kLogVerifyOk);
    result.count = length;
    result.sha256 = Sha256Hex(expected.data(), length);
    return EndWith(ui, result);
  }
  ui.AppendLog(program::VerifyFailLine(differences.listed.front().first, differences.bytes));
  result = Failed(Failure::kVerifyMismatch);
  DescribeDifferences(differences, result);
  result.value = length;
  Tally(result, tally);
  return EndWith(ui, result);
}

Outcome BlankCheckFlash(program::ProgramState& state, program::UserInterface& ui,
                        const program::CommandArgs& args) {
  Outcome result;
  if (!BeginFlashCommand(state, ui, result)) return result;

  const program::FlashWindow window = CommandRegion(program::ReadCapacityChoice(ui), args);
  ui.AppendLog(program::BlankStartLine(window.FlashBase, window.FlashSize));
  ui.ProcessPendingEvents();

  std::vector<std::uint8_t> flash(std::size_t{window.FlashSize} + kImageSpare, 0);
  std::uint32_t offset = 0;
  BlockTally tally;
  const auto erased = [&](std::uint32_t start, const std::uint8_t* bytes, std::uint32_t n) {
    return std::all_of(bytes, bytes + std::min(n, window.FlashSize - start),
                       [](std::uint8_t b) { return b == kErasedByte; });
  };
  // Read to the end even past the first programmed byte: the ranges show which sectors an
  // erase left, and how much of the chip that is.
  const ReadEnd end = ReadBlocks(state, ui, window.FlashBase, window.FlashSize, flash.data(),
                                 offset, {}, erased, &tally);
  if (auto ended = UnlessReadComplete(ui, end, window.FlashBase, offset))
    return EndWith(ui, *ended);
  if (args.region_offset == 0) result.first_block = FirstBlock(flash.data(), offset);
  const Differences differences = FindNotErased(flash.data(), window.FlashSize, window.FlashBase);
  if (differences.bytes > 0) {
    ui.AppendLog(program::BlankFailLine(differences.listed.front().first));
    result = Failed(Failure::kNotBlank);
    DescribeDifferences(differences, result);
    Tally(result, tally);
    return EndWith(ui, result);
  }
  Tally(result, tally);
  ui.AppendLog(kLogBlankOk);
  return EndWith(ui, result);
}

}  // namespace flash
