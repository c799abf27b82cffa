// The connect command: the common preamble, a fresh log, the JTAG start and the CPU's name.
#pragma once

#include "target/program_state.h"

namespace target {

// Button5Click's work. kDone when the IDCODE was read and reported.
CommandResult Connect(ProgramState& state, UserInterface& ui);

}  // namespace target
