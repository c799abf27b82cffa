// Checks for people who flash boards for a living, beyond the window's commands: the flash
// against an image file, and the flash against its erased state.
#pragma once

#include "program/command.h"
#include "program/program_state.h"
#include "program/user_interface.h"

namespace flash {

constexpr std::uint8_t kErasedByte = 0xFF;  // what an erased NOR flash cell reads

// Reads back the chosen file's length from FlashBase (from the start of the region `args`
// name, if any), in whole blocks as the read does, and compares: "Verify OK", or
// "Verify Fail [" + hex8(first differing address) + "] " + the number of differing bytes in
// decimal + " bytes differ", with the differing ranges in the outcome. A failed block read ends it
// with the read's "ADR Okunamadi[...]" line; a file longer than the window is refused with the
// write's line. kDone only after "Verify OK". Both commands stop between two block reads when
// the user asks.
program::Outcome VerifyFlash(program::ProgramState& state, program::UserInterface& ui,
                             const program::CommandArgs& args = {});

// Reads the whole window (or the region `args` name): "Blank OK", or "Blank Fail [" +
// hex8(the first byte that is not 0xFF) + "]", with the ranges that are not erased in the
// outcome. kDone only after "Blank OK".
program::Outcome BlankCheckFlash(program::ProgramState& state, program::UserInterface& ui,
                                 const program::CommandArgs& args = {});

}  // namespace flash
