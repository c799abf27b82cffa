#include "flash/trap_workspace.h"

#include "board/trap_interface.h"
#include "link/single_reads.h"
#include "program/log_lines.h"

namespace flash {
using program::kLogWptrImplausible;
using program::kLogWptrUnreadable;

bool ReadTrapWorkspace(program::ProgramState& state, program::UserInterface& ui,
                       program::Outcome& why) {
  std::uint32_t& wptr = state.trap.TrapWptr;
  // The mailbox's place decides where every later write goes: believed on two reads.
  if (!debuglink::ReadWordConfirmed(state.link, board::kTrapWptrAddress, wptr)) {
    ui.AppendLog(kLogWptrUnreadable);
    why = program::Failed(program::Failure::kTrapWptrUnreadable);
    return false;
  }
  ui.AppendLog(program::WorkspaceLine(wptr));
  if (!board::TrapWptrPlausible(wptr)) {
    ui.AppendLog(kLogWptrImplausible);
    why = program::Failed(program::Failure::kTrapWptrImplausible);
    why.value = wptr;
    return false;
  }
  return true;
}

}  // namespace flash
