// The write command: an image file programmed into the flash by the trap handler, in pieces
// of 4096 bytes staged in its mailbox buffer.
#pragma once

#include <cstdint>
#include <string>

#include "target/program_state.h"

namespace flash {

inline constexpr const char* kLogWriteDone = "Flash Yazildi  ";
inline constexpr const char* kLogStagingFailed = "RAM Yukleme Basarisiz";

// Button7Click's work. The file is read one piece at a time into one buffer, never whole.
// Each piece is staged, its Dest shown, the mailbox filled and the completion awaited; the
// first failure ends the write with its line. "Flash Yazildi  " only when every piece was
// programmed. Refused before any target traffic: a file that cannot be opened, and one longer
// than the chosen window (its tail would go to the trap's own RAM). kDone only after
// "Flash Yazildi  ".
target::CommandResult WriteFlash(target::ProgramState& state, target::UserInterface& ui);

}  // namespace flash
