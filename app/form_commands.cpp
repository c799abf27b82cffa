#include "app/form_commands.h"

#include "flash/flash_erase.h"
#include "flash/flash_read.h"
#include "flash/flash_write.h"
#include "target/command_guard.h"
#include "target/connect.h"
#include "target/shell.h"

namespace app {

FormCommands::FormCommands(port::LptPort::DriverFactory drivers, jtag::TickSource& ticks,
                           target::TrapImageSource trap_image)
    : state_(std::move(drivers), ticks) {
  state_.trap_image = std::move(trap_image);
}

bool FormCommands::FormCreate(target::UserInterface& ui) {
  return target::StartUp(state_, ui);
}

void FormCommands::Click(FormCommand command, target::UserInterface& ui) {
  if (command == FormCommand::kNone) return;
  // Read and write let events in while they run; a second command would share their link.
  if (command_running_ || shut_down_) return;
  command_running_ = true;
  // A buffer that cannot be had ends the command with a line; the window stays.
  target::RunGuarded(ui, [&]() -> target::Outcome {
    switch (command) {
      case FormCommand::kConnect:
        return target::Connect(state_, ui);
      case FormCommand::kErase:
        return flash::EraseFlash(state_, ui);
      case FormCommand::kWrite:
        return flash::WriteFlash(state_, ui);
      case FormCommand::kRead:
        return flash::ReadFlash(state_, ui);
      case FormCommand::kNone:
        break;
    }
    return target::Outcome{};
  });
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
  target::ShutDown(state_);
}

}  // namespace app
