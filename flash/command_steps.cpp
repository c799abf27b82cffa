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

std::string FileFailLine(const std::string& name) {
  return "File " + name + "  fail";
}

std::string ReadFailLine(std::uint32_t address) {
  return "ADR Okunamadi[" + jtag::Hex8(address) + "]";
}

}  // namespace flash
