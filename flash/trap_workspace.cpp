#include "flash/trap_workspace.h"

#include "board/trap_interface.h"
#include "jtag/hex8.h"

namespace flash {

bool ReadTrapWorkspace(program::ProgramState& state, program::UserInterface& ui,
                       program::Outcome& why) {
  std::uint32_t& wptr = state.trap.TrapWptr;
  if (!state.link.PeekWord(board::kTrapWptrAddress, wptr)) {
    ui.AppendLog(kLogWptrUnreadable);
    why = program::Failed(program::Failure::kTrapWptrUnreadable);
    return false;
  }
  ui.AppendLog("Trap_Wptr : " + jtag::Hex8(wptr));
  if (!board::TrapWptrPlausible(wptr)) {
    ui.AppendLog(kLogWptrImplausible);
    why = program::Failed(program::Failure::kTrapWptrImplausible);
    why.value = wptr;
    return false;
  }
  return true;
}

}  // namespace flash
