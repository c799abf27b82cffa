#include "flash/flash_read.h"

#include <vector>

#include "flash/block_reader.h"
#include "flash/command_steps.h"
#include "flash/image_file.h"
#include "jtag/hex8.h"
#include "target/choices.h"

namespace flash {

using jtag::Hex8;
using target::CommandResult;

CommandResult ReadFlash(target::ProgramState& state, target::UserInterface& ui) {
  CommandResult result{};
  if (!BeginFlashCommand(state, ui, result)) return result;

  const auto file = ui.ChooseSaveFile(ImageFileDialog());
  if (!file) return EndWith(ui, CommandResult::kCancelled);

  const target::FlashWindow window = target::ReadCapacityChoice(ui);
  DumpFile dump;
  if (!dump.Prepare(*file)) {
    ui.ReportSystemError("cannot write " + *file + ": " + dump.Error());
    ui.AppendLog(target::FileFailLine(*file));
    return EndWith(ui, CommandResult::kFailed);
  }
  std::vector<std::uint8_t> image(std::size_t{window.FlashSize} + kImageSpare, 0);
  ui.AppendLog("ADR Oku [" + Hex8(window.FlashBase) + "]:LEN[" + Hex8(window.FlashSize) + "]");
  ui.ProcessPendingEvents();

  std::uint32_t offset = 0;
  if (!ReadBlocks(state, ui, window.FlashBase, window.FlashSize, image.data(), offset)) {
    // offset counts the bytes read whole; the dump is not written at all.
    ui.AppendLog(ReadFailLine(window.FlashBase + offset));
    return EndWith(ui, CommandResult::kFailed);
  }
  if (!dump.Commit(image.data(), window.FlashSize)) {
    ui.ReportSystemError("cannot write " + *file + ": " + dump.Error());
    ui.AppendLog(target::FileFailLine(*file));
    return EndWith(ui, CommandResult::kFailed);
  }
  ui.AppendLog(kLogReadDone);
  return EndWith(ui, CommandResult::kDone);
}

}  // namespace flash
