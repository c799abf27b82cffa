// A look below the 1 MB window: a 2 MB chip read through it would silently give only its upper
// half, and the backup would be worth half a board.
#pragma once

#include <cstdint>
#include <vector>

#include "program/command.h"
#include "program/program_state.h"
#include "program/user_interface.h"

namespace flash {

// One block read at the 2 MB window's base (0x7FE00000), compared with `first_block`, the
// first block of the 1 MB window (0x7FF00000) as a command read it. True when the flash there
// answers with bytes of its own: not the same bytes (a 1 MB chip whose A20 is not decoded shows
// up twice) and not all 0xFF (a bus where nothing answers floats high). False when the read
// fails or `first_block` is empty: no warning on a guess.
bool FlashBelowWindowAnswers(program::ProgramState& state,
                             const std::vector<std::uint8_t>& first_block);

}  // namespace flash
