#include "flash/flash_erase.h"

#include "flash/command_steps.h"
#include "flash/trap_workspace.h"
#include "jtag/hex8.h"
#include "target/choices.h"
#include "target/trap_command.h"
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

bool TrapErase(target::ProgramState& state, target::UserInterface& ui, std::uint32_t address,
               Outcome& why) {
  const std::uint32_t wptr = state.trap.TrapWptr;
  // As a piece of a write is commanded: the command word marked idle first on the checked
  // link, Base sent again when its acknowledges did not all come.
  if (!target::MarkTrapIdle(state.link, wptr)) {
    why = MailboxWriteFailed(wptr + TrapMailbox::Command);
    return false;
  }
  if (!state.link.PokeWordRepeatable(wptr + TrapMailbox::Base, address)) {
    why = MailboxWriteFailed(wptr + TrapMailbox::Base);
    return false;
  }
  std::uint32_t status = 0;
  bool agreed = false;
  switch (target::GiveTrapCommand(state.link, wptr, target::TrapCmdErase, status, agreed)) {
    case target::TrapIssue::kGiven:
      break;
    case target::TrapIssue::kFailed:
      why = MailboxWriteFailed(wptr + TrapMailbox::Command);
      return false;
    case target::TrapIssue::kUnsure:
      why = target::TrapCommandUnsure(address, status, agreed);
      return false;
  }
  switch (target::WaitTrapCompletion(state.link, wptr, state.trap.TrapPollLimit, status,
                                     [&ui] { return ui.StopRequested(); })) {
    case target::TrapWait::kDone:
      return true;
    case target::TrapWait::kStopped:
      // Commanded, and perhaps still erasing: nothing on the link is owed.
      why = target::Stopped(address, 0, target::StopPoint::kTrapBusy);
      return false;
    case target::TrapWait::kLinkDropped:
      why = Failed(Failure::kTrapLinkDropped);
      why.address = address;
      return false;
    case target::TrapWait::kFailed:
      break;
  }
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
  const target::FlashWindow window = target::ReadCapacityChoice(ui);
  const std::uint32_t address = window.FlashBase;
  ui.AppendLog("ADRyi Sil[" + jtag::Hex8(address) + "] : Bekleyiniz!...");
  const bool done = TrapErase(state, ui, address, result);
  if (done) result.window = window;
  // A stop is the user's, not the trap's failure: no "Yok " for it.
  if (result.result != target::CommandResult::kStopped)
    ui.AppendLog(done ? kLogEraseDone : kLogTrapNoAnswer);
  return EndWith(ui, result);
}

}  // namespace flash
