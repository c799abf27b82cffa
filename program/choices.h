// The capacity choice as the commands read it.
#pragma once

#include <cstdint>

#include "program/board_facts.h"
#include "program/user_interface.h"

namespace program {

// F1 gives the 1 MB window; then, when F2 is checked, the 2 MB window. Read at the moment a
// command needs it.
FlashWindow ReadCapacityChoice(UserInterface& ui);

}  // namespace program
