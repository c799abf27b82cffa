#include "flash/flash_erase.h"

#include "flash/command_steps.h"
#include "flash/trap_workspace.h"
#include "jtag/hex8.h"
#include "target/choices.h"
#include "target/trap_interface.h"

namespace flash {
namespace {

using target::Failed;
using target::Failure;
using target::Outcome;
using target::TrapMailbox;

Outcome MailboxWriteFailed(std::uint32_t address) {
  Outcome why = Failed(Failure::kMailboxWrite);
  why.address = address;
  return why;
}

}  // namespace

bool TrapErase(target::ProgramState& state, std::uint32_t address, Outcome& why) {
  const std::uint32_t wptr = state.trap.TrapWptr;
  if (!state.link.PokeWord(wptr + TrapMailbox::Base, address)) {
    why = MailboxWriteFailed(wptr + TrapMailbox::Base);
    return false;
  }
  if (!state.link.PokeWord(wptr + TrapMailbox::Command, target::TrapCmdErase)) {
    why = MailboxWriteFailed(wptr + TrapMailbox::Command);
    return false;
  }
  std::uint32_t status = 0;
  if (target::WaitTrapCompletion(state.link, wptr, state.trap.TrapPollLimit, status)) return true;
  why = Failed(Failure::kTrapTimeout);
  why.address = address;
  why.value = status;
  return false;
}

Outcome EraseFlash(target::ProgramState& state, target::UserInterface& ui,
                   const target::CommandArgs& /*args*/) {
  Outcome result;
  if (!BeginFlashCommand(state, ui, result)) return result;

  if (!ReadTrapWorkspace(state, ui, result)) {
    ui.AppendLog(kLogTrapNoAnswer);
    return EndWith(ui, result);
  }
  const std::uint32_t address = target::ReadCapacityChoice(ui).FlashBase;
  ui.AppendLog("ADRyi Sil[" + jtag::Hex8(address) + "] : Bekleyiniz!...");
  const bool done = TrapErase(state, address, result);
  ui.AppendLog(done ? kLogEraseDone : kLogTrapNoAnswer);
  return EndWith(ui, result);
}

}  // namespace flash
