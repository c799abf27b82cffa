#include "flash/flash_read.h"

#include <algorithm>
#include <vector>

#include "files/dump_file.h"
#include "flash/block_reader.h"
#include "flash/command_steps.h"
#include "program/choices.h"
#include "program/log_lines.h"

namespace flash {
using files::DumpFile;
using program::kLogReadDone;

namespace {

using program::Failure;
using program::Outcome;

Outcome DumpFailed(program::UserInterface& ui, const std::string& file, const DumpFile& dump) {
  return ReportFileFailure(ui, Failure::kDumpUnwritable, file, dump.Error());
}

// A 2 MB window over a 1 MB chip whose A20 is not decoded reads the chip twice over.
bool HalvesAlike(const std::uint8_t* image, std::uint32_t size) {
  if (size != program::kFlashSize2Mb) return false;
  const std::uint32_t half = size / 2;
  return std::equal(image, image + half, image + half);
}

}  // namespace

Outcome ReadFlash(program::ProgramState& state, program::UserInterface& ui,
                  const program::CommandArgs& args) {
  Outcome result;
  if (!BeginFlashCommand(state, ui, result)) return result;

  const auto file = ChooseImageFile(ui, args, FileUse::kSave);
  if (!file) return EndWith(ui, program::Cancelled());

  const program::FlashWindow window = program::ReadCapacityChoice(ui);
  DumpFile dump;
  // The front end learns every name the temporary file has, for as long as it has it.
  dump.WatchTemporaryName([&ui](const std::string& path) { ui.HoldTemporaryFile(path); });
  const bool prepared = args.dump_stream != files::kNoFile ? dump.PrepareStream(args.dump_stream)
                                                           : dump.Prepare(*file);
  if (!prepared) return EndWith(ui, DumpFailed(ui, *file, dump));
  std::vector<std::uint8_t> image(std::size_t{window.FlashSize} + kImageSpare, 0);
  ui.AppendLog(program::ReadStartLine(window.FlashBase, window.FlashSize));
  ui.ProcessPendingEvents();

  std::uint32_t offset = 0;
  BlockTally tally;
  const ReadEnd end = ReadBlocks(state, ui, window.FlashBase, window.FlashSize, image.data(),
                                 offset, {}, {}, &tally);
  // Stopped or failed, the dump is not written: part of an image must never pass for the whole.
  if (auto ended = UnlessReadComplete(ui, end, window.FlashBase, offset))
    return EndWith(ui, *ended);
  if (!dump.Commit(image.data(), window.FlashSize)) return EndWith(ui, DumpFailed(ui, *file, dump));
  ui.AppendLog(kLogReadDone);
  result.mirrored_halves = HalvesAlike(image.data(), window.FlashSize);
  result.count = window.FlashSize;
  result.first_block = FirstBlock(image.data(), offset);
  Tally(result, tally);
  return EndWith(ui, result);
}

}  // namespace flash
