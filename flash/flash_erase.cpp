#include "flash/flash_erase.h"

#include "flash/command_steps.h"
#include "flash/trap_workspace.h"
#include "jtag/hex8.h"
#include "target/choices.h"
#include "target/trap_interface.h"

namespace flash {

using target::CommandResult;
using target::TrapMailbox;

bool TrapErase(target::ProgramState& state, std::uint32_t address) {
  const std::uint32_t wptr = state.trap.TrapWptr;
  if (!state.link.PokeWord(wptr + TrapMailbox::Base, address)) return false;
  if (!state.link.PokeWord(wptr + TrapMailbox::Command, target::TrapCmdErase)) return false;
  std::uint32_t status = 0;
  return target::WaitTrapCompletion(state.link, wptr, status);
}

CommandResult EraseFlash(target::ProgramState& state, target::UserInterface& ui) {
  CommandResult result{};
  if (!BeginFlashCommand(state, ui, result)) return result;

  if (!ReadTrapWorkspace(state, ui)) {
    ui.AppendLog(kLogTrapNoAnswer);
    return EndWith(ui, CommandResult::kFailed);
  }
  const std::uint32_t address = target::ReadCapacityChoice(ui).FlashBase;
  ui.AppendLog("ADRyi Sil[" + jtag::Hex8(address) + "] : Bekleyiniz!...");
  const bool done = TrapErase(state, address);
  ui.AppendLog(done ? kLogEraseDone : kLogTrapNoAnswer);
  return EndWith(ui, done ? CommandResult::kDone : CommandResult::kFailed);
}

}  // namespace flash
