// The read command: the whole flash window of the chosen capacity into a raw image file.
#pragma once

#include "program/command.h"
#include "program/program_state.h"
#include "program/user_interface.h"

namespace flash {

// Button8Click's work, over the region of the window that `args` name (the whole window by
// default). The destination is checked before the board is read (a 2 MB read takes
// minutes on a real port), and a file is written only when every block was read, and only
// whole: an image with a zero-filled tail, written back to a board later, would brick it.
// Stops between two block reads when the user asks, leaving the file as it was. A stream (a
// pipe, a device, standard output) has nothing to keep: it receives each block as soon as it
// is proved, and a write to it that fails ends the read at that block (kDumpUnwritable); a
// read that ends early leaves it a partial dump, which the outcome tells (dump_streamed,
// streamed).
program::Outcome ReadFlash(program::ProgramState& state, program::UserInterface& ui,
                           const program::CommandArgs& args = {});

}  // namespace flash
