#include "flash/trap_workspace.h"

#include "board/trap_interface.h"
#include "program/log_lines.h"

namespace flash {
using program::kLogWptrImplausible;
using program::kLogWptrUnreadable;

bool ReadTrapWorkspace(program::ProgramState& state, program::UserInterface& ui,
                       program::Outcome& why) {
  std::uint32_t& wptr = state.trap.TrapWptr;
  if (!state.link.PeekWord(board::kTrapWptrAddress, wptr)) {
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
