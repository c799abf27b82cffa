// The erase command: the trap handler erases the flash of the chosen capacity.
#pragma once

#include <cstdint>

#include "program/command.h"
#include "program/program_state.h"
#include "program/user_interface.h"

namespace flash {

// Button6Click's work: the CPU check, the workspace, "ADRyi Sil[...]", the erase command and
// its outcome. A window larger than the chip our handler found is refused before that line
// (kChipSmaller). It lets no events in, does not clear the log and leaves TRST high. kDone only
// when the trap signalled completion. Stops between two status reads when the user asks (the
// window never does). Takes no arguments.
program::Outcome EraseFlash(program::ProgramState& state, program::UserInterface& ui,
                            const program::CommandArgs& args = {});

// Base, then the erase command, then the completion wait, at the TrapWptr in state. False as
// soon as a mailbox write fails, or when the wait does; `why` then says which. The user may
// stop the wait between two status reads: `why` is then kStopped at kTrapBusy, since the
// erase was commanded and may still run. With our own handler (state.trap.OurHandler) the wait
// is board::WaitOurHandler's, as long as the erased blocks keep counting up (EraseBounds), with
// the blocks reported through ReportEraseProgress and kept in `why` (blocks_done of
// blocks_total, the window's blocks by the findings).
bool TrapErase(program::ProgramState& state, program::UserInterface& ui, std::uint32_t address,
               program::Outcome& why);

}  // namespace flash
