#include "flash/flash_erase.h"

#include <algorithm>
#include <optional>

#include "board/our_handler.h"
#include "board/trap_command.h"
#include "board/trap_interface.h"
#include "flash/command_steps.h"
#include "flash/trap_workspace.h"
#include "program/choices.h"
#include "program/log_lines.h"

namespace flash {
using program::kLogEraseDone;
using program::kLogTrapNoAnswer;

namespace {

using board::TrapMailbox;
using program::Failed;
using program::Failure;
using program::Outcome;

Outcome MailboxWriteFailed(std::uint32_t address) {
  Outcome why = Failed(Failure::kMailboxWrite);
  why.address = address;
  return why;
}

// Our handler counts the blocks it erased: the wait goes on while the count moves.
bool WaitOurErase(program::ProgramState& state, program::UserInterface& ui, std::uint32_t address,
                  Outcome& why) {
  const auto& findings = state.trap.Findings;
  const std::uint32_t total = findings ? program::BlocksFrom(*findings, address) : 0;
  std::uint32_t done = 0;
  std::optional<std::uint32_t> shown;
  const auto show = [&](std::uint32_t blocks) {
    done = std::min(blocks, total);
    if (total == 0 || shown == done) return;
    shown = done;
    ui.ReportEraseProgress(done, total);
  };
  show(0);
  const board::HandlerWaitResult wait = board::WaitOurHandler(
      state.link, state.tap.Ticks(), state.trap.TrapWptr, board::TrapCmdErase,
      board::EraseBounds(findings), show, [&ui] { return ui.StopRequested(); });
  // Done between two passes, or at once: every block is.
  if (wait.end == board::HandlerEnd::kDone) {
    show(total);
  } else {
    why = board::HandlerWaitFailure(wait, address);
  }
  why.blocks_done = done;
  why.blocks_total = total;
  return wait.end == board::HandlerEnd::kDone;
}

}  // namespace

bool TrapErase(program::ProgramState& state, program::UserInterface& ui, std::uint32_t address,
               Outcome& why) {
  const std::uint32_t wptr = state.trap.TrapWptr;
  // As a piece of a write is commanded: the command word marked idle first on the checked
  // link, Base sent again when its acknowledges did not all come.
  if (!board::MarkTrapIdle(state.link, wptr)) {
    why = MailboxWriteFailed(wptr + TrapMailbox::Command);
    return false;
  }
  if (!state.link.PokeWordRepeatable(wptr + TrapMailbox::Base, address)) {
    why = MailboxWriteFailed(wptr + TrapMailbox::Base);
    return false;
  }
  const bool ours = state.trap.OurHandler;
  std::uint32_t status = 0;
  bool agreed = false;
  switch (board::GiveTrapCommand(
      state.link, wptr, board::TrapCmdErase, status, agreed,
      ours ? board::TrapWords::kOurHandler : board::TrapWords::kAnyHandler)) {
    case board::TrapIssue::kGiven:
      break;
    case board::TrapIssue::kFailed:
      why = MailboxWriteFailed(wptr + TrapMailbox::Command);
      return false;
    case board::TrapIssue::kUnsure:
      why = board::TrapCommandUnsure(address, status, agreed);
      return false;
  }
  if (ours) return WaitOurErase(state, ui, address, why);
  switch (board::WaitTrapCompletion(state.link, wptr, state.trap.TrapPollLimit, status,
                                    [&ui] { return ui.StopRequested(); })) {
    case board::TrapWait::kDone:
      return true;
    case board::TrapWait::kStopped:
      // Commanded, and perhaps still erasing: nothing on the link is owed.
      why = program::Stopped(address, 0, program::StopPoint::kTrapBusy);
      return false;
    case board::TrapWait::kLinkDropped:
      why = Failed(Failure::kTrapLinkDropped);
      why.address = address;
      return false;
    case board::TrapWait::kFailed:
      break;
  }
  why = Failed(Failure::kTrapTimeout);
  why.address = address;
  why.value = status;
  return false;
}

Outcome EraseFlash(program::ProgramState& state, program::UserInterface& ui,
                   const program::CommandArgs& /*args*/) {
  Outcome result;
  if (!BeginFlashCommand(state, ui, result)) return result;

  if (!ReadTrapWorkspace(state, ui, result)) {
    ui.AppendLog(kLogTrapNoAnswer);
    return EndWith(ui, result);
  }
  // The chip's size, blocks and times, when our handler found them.
  board::LookUpFindings(state);
  const program::FlashWindow window = program::ReadCapacityChoice(ui);
  const std::uint32_t address = window.FlashBase;
  if (const auto refused = board::WindowBeyondChip(state, window)) return EndWith(ui, *refused);
  ui.AppendLog(program::EraseStartLine(address));
  const bool done = TrapErase(state, ui, address, result);
  if (done) result.window = window;
  // A stop is the user's, not the trap's failure: no "Yok " for it.
  if (result.result != program::CommandResult::kStopped)
    ui.AppendLog(done ? kLogEraseDone : kLogTrapNoAnswer);
  return EndWith(ui, result);
}

}  // namespace flash
