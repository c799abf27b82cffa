#include "flash/flash_read.h"

#include <algorithm>
#include <vector>

#include "files/dump_file.h"
#include "flash/block_reader.h"
#include "flash/command_region.h"
#include "flash/command_steps.h"
#include "flash/sha256.h"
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
  const program::FlashWindow region = CommandRegion(window, args);
  DumpFile dump;
  // The front end learns every name the temporary file has, for as long as it has it.
  dump.WatchTemporaryName([&ui](const std::string& path) { ui.HoldTemporaryFile(path); });
  const bool prepared = args.dump_stream != files::kNoFile ? dump.PrepareStream(args.dump_stream)
                                                           : dump.Prepare(*file);
  if (!prepared) return EndWith(ui, DumpFailed(ui, *file, dump));
  std::vector<std::uint8_t> image(std::size_t{region.FlashSize} + kImageSpare, 0);
  ui.AppendLog(program::ReadStartLine(region.FlashBase, region.FlashSize));
  ui.ProcessPendingEvents();

  // A stream takes each block as soon as it is proved: a reader that went away or a full
  // device ends the read at that block, not after minutes of reading for nothing.
  const bool streams = dump.Streams();
  std::uint32_t streamed = 0;
  bool stream_failed = false;
  BlockCheck pass_on;
  if (streams) {
    pass_on = [&](std::uint32_t, std::uint32_t length) {
      const std::uint32_t end = std::min(streamed + length, region.FlashSize);
      stream_failed = !dump.WriteNext(image.data() + streamed, end - streamed);
      if (!stream_failed) streamed = end;
      return !stream_failed;
    };
  }
  const auto with_stream = [&](Outcome outcome) {
    outcome.dump_streamed = streams;
    outcome.streamed = streamed;
    outcome.file = *file;
    return outcome;
  };

  std::uint32_t offset = 0;
  BlockTally tally;
  const ReadEnd end = ReadBlocks(state, ui, region.FlashBase, region.FlashSize, image.data(),
                                 offset, pass_on, {}, &tally);
  if (stream_failed) return EndWith(ui, with_stream(DumpFailed(ui, *file, dump)));
  // Stopped or failed, no file is written: part of an image must never pass for the whole. A
  // stream holds what it took, and the reason says so.
  if (auto ended = UnlessReadComplete(ui, end, region.FlashBase, offset))
    return EndWith(ui, with_stream(*ended));
  if (!dump.Commit(image.data() + streamed, region.FlashSize - streamed))
    return EndWith(ui, with_stream(DumpFailed(ui, *file, dump)));
  ui.AppendLog(kLogReadDone);
  result.mirrored_halves = HalvesAlike(image.data(), region.FlashSize);
  result.count = region.FlashSize;
  result.sha256 = Sha256Hex(image.data(), region.FlashSize);
  result.dump_streamed = streams;
  result.streamed = streamed;
  // Only a block at the window's base tells what lies below it.
  if (args.region_offset == 0) result.first_block = FirstBlock(image.data(), offset);
  Tally(result, tally);
  return EndWith(ui, result);
}

}  // namespace flash
