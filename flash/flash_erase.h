// The erase command: the trap handler erases the flash of the chosen capacity.
#pragma once

#include <cstdint>

#include "program/command.h"
#include "program/program_state.h"
#include "program/user_interface.h"

namespace flash {

// Button6Click's work: the CPU check, the workspace, "ADRyi Sil[...]", the erase command and
// its outcome. It lets no events in, does not clear the log and leaves TRST high. kDone only
// when the trap signalled completion. Stops between two status reads when the user asks (the
// window never does). Takes no arguments.
program::Outcome EraseFlash(program::ProgramState& state, program::UserInterface& ui,
                            const program::CommandArgs& args = {});

// Base, then the erase command, then the completion wait, at the TrapWptr in state. False as
// soon as a mailbox write fails, or when the wait does; `why` then says which. The user may
// stop the wait between two status reads: `why` is then kStopped at kTrapBusy, since the
// erase was commanded and may still run.
bool TrapErase(program::ProgramState& state, program::UserInterface& ui, std::uint32_t address,
               program::Outcome& why);

}  // namespace flash
