#include "flash/command_steps.h"

#include "jtag/hex8.h"

namespace flash {

using target::CommandResult;

bool BeginFlashCommand(target::ProgramState& state, target::UserInterface& ui,
                       CommandResult& result) {
  if (!target::CommonPreamble(state, ui)) {
    result = CommandResult::kNotStarted;
    return false;
  }
  state.tap.JtagInit(ui);
  state.tap.EnterDebugDR();
  std::uint32_t ignored = 0;
  if (!state.link.PeekWord(kCpuCheckAddress, ignored)) {
    ui.AppendLog(kLogCpuMissing);
    result = EndWith(ui, CommandResult::kFailed);
    return false;
  }
  ui.AppendLog(kLogCpuOk);
  return true;
}

CommandResult EndWith(target::UserInterface& ui, CommandResult result) {
  ui.AppendLog(target::kLogSeparator);
  return result;
}

target::FileDialogDescription ImageFileDialog() {
  target::FileDialogDescription dialog;
  dialog.filters = {{"BIN files (*.bin)", "*.bin"}, {"All files (*.*)", "*.*"}};
  dialog.initial_directory = target::ExecutableDirectory();
  dialog.default_extension = "bin";
  return dialog;
}

std::string ReadFailLine(std::uint32_t address) {
  return "ADR Okunamadi[" + jtag::Hex8(address) + "]";
}

std::string TooLongLine(const std::string& name, std::uint64_t length, std::uint32_t size) {
  // A length beyond 32 bits shows its low digits; it is refused all the same.
  return "File " + name + " LEN[" + jtag::Hex8(static_cast<std::uint32_t>(length)) +
         "] > Flash LEN[" + jtag::Hex8(size) + "]";
}

void ReportUnreadable(target::UserInterface& ui, const std::string& name,
                      const target::ImageInput& input) {
  ui.ReportSystemError("cannot read " + name + ": " + input.Error());
  ui.AppendLog(target::FileFailLine(name));
}

bool OpenImageWithin(target::UserInterface& ui, const std::string& name, std::uint32_t flash_size,
                     target::ImageInput& input) {
  if (!input.Open(name) || !input.LockAgainstWriters()) {
    ReportUnreadable(ui, name, input);
    return false;
  }
  if (input.Length() > flash_size) {
    ui.AppendLog(TooLongLine(name, input.Length(), flash_size));
    return false;
  }
  return true;
}

}  // namespace flash
