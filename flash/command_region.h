// The part of the flash window a read, verify or blank check covers: the whole window, or the
// region the command's arguments name.
#pragma once

#include "program/choices.h"
#include "program/command.h"

namespace flash {

// The region of `window` that `args` name, as a window of its own: base + region_offset, and
// region_length bytes (0: up to the window's end). The caller has kept it inside the window.
program::FlashWindow CommandRegion(const program::FlashWindow& window,
                                   const program::CommandArgs& args);

}  // namespace flash
