#include "flash/flash_read.h"

#include <vector>

#include "flash/image_file.h"
#include "jtag/hex8.h"
#include "target/choices.h"

namespace flash {
namespace {

using jtag::Hex8;
using target::CommandResult;

target::FileDialogDescription ImageSaveDialog() {
  target::FileDialogDescription dialog;
  dialog.filters = {{"BIN files (*.bin)", "*.bin"}, {"All files (*.*)", "*.*"}};
  dialog.initial_directory = target::ExecutableDirectory();
  dialog.default_extension = "bin";
  return dialog;
}

CommandResult EndWith(target::UserInterface& ui, CommandResult result) {
  ui.AppendLog(target::kLogSeparator);
  return result;
}

}  // namespace

CommandResult ReadFlash(target::ProgramState& state, target::UserInterface& ui) {
  if (!target::CommonPreamble(state, ui)) return CommandResult::kNotStarted;
  state.tap.JtagInit(ui);
  state.tap.EnterDebugDR();

  std::uint32_t ignored = 0;
  if (!state.link.PeekWord(kCpuCheckAddress, ignored)) {
    ui.AppendLog(kLogCpuMissing);
    return EndWith(ui, CommandResult::kFailed);
  }
  ui.AppendLog(kLogCpuOk);

  const auto file = ui.ChooseSaveFile(ImageSaveDialog());
  if (!file) return EndWith(ui, CommandResult::kCancelled);

  const target::FlashWindow window = target::ReadCapacityChoice(ui);
  // The spare bytes take the overrun of a last block that starts below the end of the window.
  std::vector<std::uint8_t> image(std::size_t{window.FlashSize} + kImageSpare, 0);
  ui.AppendLog("ADR Oku [" + Hex8(window.FlashBase) + "]:LEN[" + Hex8(window.FlashSize) + "]");
  ui.ProcessPendingEvents();

  std::uint32_t offset = 0;
  std::int32_t last = 1;
  while (offset < window.FlashSize && last > 0) {
    last = state.link.PeekBlock(window.FlashBase + offset, image.data() + offset);
    offset += static_cast<std::uint32_t>(last);
    if (offset % kDisplayEvery == 0) {
      ui.SetAddressDisplay(Hex8(window.FlashBase + offset));
      ui.ProcessPendingEvents();
    }
  }

  if (last <= 0) {
    // offset counts the bytes read whole; the image is not written at all.
    ui.AppendLog("ADR Okunamadi[" + Hex8(window.FlashBase + offset) + "]");
    return EndWith(ui, CommandResult::kFailed);
  }
  if (!WriteImageWhole(*file, image.data(), window.FlashSize)) {
    ui.AppendLog("File " + *file + "  fail");
    return EndWith(ui, CommandResult::kFailed);
  }
  ui.AppendLog(kLogReadDone);
  return EndWith(ui, CommandResult::kDone);
}

}  // namespace flash
