// The write command: an image file programmed into the flash by the trap handler, in pieces
// of 4096 bytes staged in its mailbox buffer.
#pragma once

#include <cstdint>
#include <string>

#include "program/command.h"
#include "program/program_state.h"
#include "program/user_interface.h"

namespace flash {

// Button7Click's work. The file is read one piece at a time into one buffer, never whole.
// Each piece is staged, its Dest shown, the mailbox filled and the completion awaited; the
// first failure ends the write with its line. "Flash Yazildi  " only when every piece sent was
// programmed. Refused before any target traffic: a file that cannot be opened, and one longer
// than the chosen window (its tail would go to the trap's own RAM). kDone only after
// "Flash Yazildi  ". With args.skip_erased_pieces a piece whose bytes are all 0xFF is read but
// not sent; the outcome counts the pieces and those skipped. Stops between two pieces when the
// user asks (a piece whose command went out is awaited first), or between two status reads of
// a piece's wait (kTrapBusy: that piece may still be programming): the flash then holds the
// pieces below the outcome's address.
// With args.check_erased, before the first piece, unless the image lies within args.erased:
// the first block where the first and the last piece to be sent begin is read, and an image that
// needs a bit set there which the flash has cleared is refused with "Flash Silinmemis [" +
// hex8(address) + "]" (kNotErased) before anything is programmed.
// With our own handler each piece's wait is board::WaitOurHandler's (ProgramBounds): its failure
// word ends the write at once with the cause and address (kHandlerFailed); a window larger than
// the chip it found is refused before the write's first line (kChipSmaller).
program::Outcome WriteFlash(program::ProgramState& state, program::UserInterface& ui,
                            const program::CommandArgs& args = {});

}  // namespace flash
