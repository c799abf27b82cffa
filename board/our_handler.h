// What the commands do with our own trap handler on the checked link: the look every command
// takes first, connect's probe of the flash, the bounds of the waits and the refusal of a
// window larger than the chip. With any other trap handler, or on the exact link, nothing here
// reads or sends anything, and the commands run as the reference commands do.
#pragma once

#include <cstdint>
#include <optional>

#include "board/handler_wait.h"
#include "program/board_facts.h"
#include "program/command.h"
#include "program/flash_findings.h"
#include "program/program_state.h"

namespace board {

// Passes of the waits: an erase block takes a second or so, a word some microseconds.
constexpr std::uint32_t kErasePassMs = 50;
constexpr std::uint32_t kProgramPassMs = 1;
constexpr std::uint32_t kIdentifyPassMs = 50;
// A piece takes some tens of milliseconds: its count is only for the stall bound.
constexpr std::uint32_t kProgramProgressMs = 100;
// The probe waits for a chip still busy from an interrupted erase, then asks it: as long as a
// slow chip's whole-block erase, and more.
constexpr std::uint32_t kIdentifyStallMs = 60000;
// The bounds when the findings give no time: a slow block erase and a slow word.
constexpr std::uint32_t kEraseStallDefaultMs = 60000;
constexpr std::uint32_t kProgramStallDefaultMs = 5000;
// The chip's own worst case, doubled, and a second more for the link's own reads.
constexpr std::uint32_t kStallFactor = 2;
constexpr std::uint32_t kStallMarginMs = 1000;

HandlerWaitBounds EraseBounds(const std::optional<program::FlashFindings>& findings);
HandlerWaitBounds ProgramBounds(const std::optional<program::FlashFindings>& findings);

// Before a command, on the checked link: LookAtHandler into state.trap.OurHandler; Findings
// forgotten.
// False, `why` kHandlerBusy, when our handler is still carrying out a command (one an earlier
// run gave it). The exact link reads nothing: OurHandler false, true.
bool LookBeforeCommand(program::ProgramState& state, program::Outcome& why);

// Erase and write, once they have the workspace: when our handler runs, what its last probe
// found (ReadFindings) into state.trap.Findings; nothing when it is not ours or found nothing.
void LookUpFindings(program::ProgramState& state);

// Connect's last step, after "Init OK :)", on the checked link: when our handler runs, the
// identify command through the mailbox at state.trap.TrapWptr, its wait, and the findings into
// state.trap.Findings. True when they were read, or when the handler is not ours (nothing is
// sent then). False with `why`: kHandlerFailed (cause kNoFlash, with the IDs in Findings), or
// how the command or its wait failed.
bool IdentifyFlash(program::ProgramState& state, program::UserInterface& ui, program::Outcome& why);

// How a wait of our handler for the command at `address` (erase base, piece Dest) that did not
// end done ends the command: kHandlerFailed, kHandlerStalled, kTrapLinkDropped, or kStopped at
// kTrapBusy.
program::Outcome HandlerWaitFailure(const HandlerWaitResult& wait, std::uint32_t address);

// Erase and write, before anything is sent: when our handler's findings say the chip is
// smaller than `window`, the refusal (kChipSmaller); nothing otherwise.
std::optional<program::Outcome> WindowBeyondChip(const program::ProgramState& state,
                                                 const program::FlashWindow& window);

}  // namespace board
