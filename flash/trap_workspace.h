// The trap handler's workspace as erase and write find it: read afresh from target memory by
// every command, never taken from the last connect.
#pragma once

#include "program/command.h"
#include "program/program_state.h"
#include "program/user_interface.h"

namespace flash {

// Reads TrapWptr from 0x80000048 and logs "Trap_Wptr : " + hex8. False, and nothing may be
// sent to the mailbox, when the read failed ("Trap_Wptr Okunamadi" in place of that line) or
// when no connect can have set the value ("Trap_Wptr Gecersiz" after it): the mailbox writes
// would go to addresses that no trap handler watches, from 0 upward. `why` then says which.
bool ReadTrapWorkspace(program::ProgramState& state, program::UserInterface& ui,
                       program::Outcome& why);

}  // namespace flash
