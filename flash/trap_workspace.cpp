#include "flash/trap_workspace.h"

#include "jtag/hex8.h"
#include "link/single_reads.h"
#include "target/trap_interface.h"

namespace flash {

bool ReadTrapWorkspace(target::ProgramState& state, target::UserInterface& ui,
                       target::Outcome& why) {
  std::uint32_t& wptr = state.trap.TrapWptr;
  // The mailbox's place decides where every later write goes: believed on two reads.
  if (!debuglink::ReadWordConfirmed(state.link, target::kTrapWptrAddress, wptr)) {
    ui.AppendLog(kLogWptrUnreadable);
    why = target::Failed(target::Failure::kTrapWptrUnreadable);
    return false;
  }
  ui.AppendLog("Trap_Wptr : " + jtag::Hex8(wptr));
  if (!target::TrapWptrPlausible(wptr)) {
    ui.AppendLog(kLogWptrImplausible);
    why = target::Failed(target::Failure::kTrapWptrImplausible);
    why.value = wptr;
    return false;
  }
  return true;
}

}  // namespace flash
