#include "app/form_commands.h"

#include "flash/run_command.h"
#include "program/shell.h"

namespace app {
namespace {

program::CommandKind KindOf(FormCommand command) {
  switch (command) {
    case FormCommand::kConnect:
      return program::CommandKind::kConnect;
    case FormCommand::kErase:
      return program::CommandKind::kErase;
    case FormCommand::kWrite:
      return program::CommandKind::kWrite;
    case FormCommand::kRead:
    case FormCommand::kNone:
      break;
  }
  return program::CommandKind::kRead;
}

}  // namespace

FormCommands::FormCommands(port::LptPort::DriverFactory drivers, jtag::TickSource& ticks,
                           files::TrapImageSource trap_image, program::StepSettings steps)
    : state_(std::move(drivers), ticks), plan_(steps) {
  state_.trap_image = std::move(trap_image);
}

bool FormCommands::FormCreate(program::UserInterface& ui) {
  return program::StartUp(state_, ui);
}

void FormCommands::Click(FormCommand command, program::UserInterface& ui) {
  if (command == FormCommand::kNone) return;
  // Read and write let events in while they run; a second command would share their link.
  if (command_running_ || shut_down_) return;
  command_running_ = true;
  // The command line's way to run it; a buffer that cannot be had ends it with a line.
  flash::RunCommand(KindOf(command), plan_, state_, ui);
  command_running_ = false;
}

bool FormCommands::CloseRequested() {
  if (command_running_) {
    // Releasing TRST and the port under a running read would cut the link beneath it.
    close_owed_ = true;
    return false;
  }
  FormClose();
  return true;
}

bool FormCommands::CloseOwed() {
  if (command_running_ || !close_owed_) return false;
  close_owed_ = false;
  return true;
}

void FormCommands::FormClose() {
  if (shut_down_) return;
  shut_down_ = true;
  program::ShutDown(state_);
}

}  // namespace app
