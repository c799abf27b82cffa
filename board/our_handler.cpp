#include "board/our_handler.h"

#include <algorithm>
#include <limits>

#include "board/handler_look.h"
#include "board/trap_command.h"
#include "board/trap_interface.h"

namespace board {
namespace {

using program::Failed;
using program::Failure;
using program::Outcome;

constexpr std::uint32_t kUsPerMs = 1000;

std::uint32_t Margin(std::uint64_t worst_ms) {
  const std::uint64_t bound = worst_ms * kStallFactor + kStallMarginMs;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(bound, std::numeric_limits<std::uint32_t>::max() / 2));
}

Outcome MailboxWriteFailed(std::uint32_t address) {
  Outcome why = Failed(Failure::kMailboxWrite);
  why.address = address;
  return why;
}

}  // namespace

HandlerWaitBounds EraseBounds(const std::optional<program::FlashFindings>& findings) {
  const std::uint32_t worst = findings ? findings->erase_timeout_ms : 0;
  return {kErasePassMs, worst == 0 ? kEraseStallDefaultMs : Margin(worst)};
}

HandlerWaitBounds ProgramBounds(const std::optional<program::FlashFindings>& findings) {
  const std::uint32_t worst_us = findings ? findings->program_timeout_us : 0;
  if (worst_us == 0) return {kProgramPassMs, kProgramStallDefaultMs, kProgramProgressMs};
  // The progress word counts bytes: it moves with every word programmed.
  return {kProgramPassMs, Margin((worst_us + kUsPerMs - 1) / kUsPerMs), kProgramProgressMs};
}

bool LookBeforeCommand(program::ProgramState& state, Outcome& why) {
  program::TrapState& trap = state.trap;
  trap.OurHandler = false;
  trap.Findings.reset();
  if (state.link.Mode != debuglink::LinkMode::kChecked) return true;
  const HandlerLook look = LookAtHandler(state.link);
  trap.OurHandler = look.ours;
  if (!look.busy) return true;
  why = Failed(Failure::kHandlerBusy);
  why.value = look.command_word;
  why.count = look.progress;
  return false;
}

void LookUpFindings(program::ProgramState& state) {
  state.trap.Findings.reset();
  if (state.trap.OurHandler) state.trap.Findings = ReadFindings(state.link);
}

bool IdentifyFlash(program::ProgramState& state, program::UserInterface& ui, Outcome& why) {
  if (!LookBeforeCommand(state, why)) return false;
  if (!state.trap.OurHandler) return true;
  const std::uint32_t wptr = state.trap.TrapWptr;
  if (!MarkTrapIdle(state.link, wptr)) {
    why = MailboxWriteFailed(wptr + TrapMailbox::Command);
    return false;
  }
  std::uint32_t status = 0;
  bool agreed = false;
  switch (
      GiveTrapCommand(state.link, wptr, TrapCmdIdentify, status, agreed, TrapWords::kOurHandler)) {
    case TrapIssue::kGiven:
      break;
    case TrapIssue::kFailed:
      why = MailboxWriteFailed(wptr + TrapMailbox::Command);
      return false;
    case TrapIssue::kUnsure:
      why = TrapCommandUnsure(0, status, agreed);
      return false;
  }
  const HandlerWaitResult wait =
      WaitOurHandler(state.link, state.tap.Ticks(), wptr, TrapCmdIdentify,
                     {kIdentifyPassMs, kIdentifyStallMs}, {}, [&ui] { return ui.StopRequested(); });
  // The findings say what was found, also of a chip the handler cannot use.
  state.trap.Findings = ReadFindings(state.link);
  if (wait.end != HandlerEnd::kDone) {
    why = HandlerWaitFailure(wait, 0);
    return false;
  }
  if (!state.trap.Findings) {
    why = Failed(Failure::kTrapLinkDropped);
    return false;
  }
  return true;
}

Outcome HandlerWaitFailure(const HandlerWaitResult& wait, std::uint32_t address) {
  Outcome why;
  switch (wait.end) {
    case HandlerEnd::kFailed:
      why = Failed(Failure::kHandlerFailed);
      why.value = static_cast<std::uint32_t>(wait.cause);
      why.address = wait.fail_address;
      return why;
    case HandlerEnd::kStalled:
      why = Failed(Failure::kHandlerStalled);
      why.address = address;
      why.count = wait.still_ms;
      why.value = wait.status;
      return why;
    case HandlerEnd::kStopped:
      return program::Stopped(address, 0, program::StopPoint::kTrapBusy);
    case HandlerEnd::kLinkDropped:
    case HandlerEnd::kDone:
      break;
  }
  why = Failed(Failure::kTrapLinkDropped);
  why.address = address;
  return why;
}

std::optional<Outcome> WindowBeyondChip(const program::ProgramState& state,
                                        const program::FlashWindow& window) {
  const auto& findings = state.trap.Findings;
  if (!state.trap.OurHandler || !findings || !findings->usable ||
      findings->chip_size >= window.FlashSize)
    return std::nullopt;
  Outcome why = Failed(Failure::kChipSmaller);
  why.count = findings->chip_size;
  why.value = window.FlashSize;
  why.address = window.FlashBase;
  return why;
}

}  // namespace board
