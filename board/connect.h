// The connect command: it halts and checks the CPU, clears the low RAM, loads the trap handler
// and starts it, sets up the external memory interface and checks that the trap runs. Every
// step announces itself in the log; it lets no window events in on its way.
#pragma once

#include <cstdint>
#include <string>

#include "program/command.h"
#include "program/program_state.h"
#include "program/user_interface.h"

namespace board {

// Button5Click's work: the preamble, a fresh log, the JTAG start, the CPU's name, then the
// bring-up. kDone only when the trap was seen running ("Init OK :)"); kFailed for every early
// end and both "Init Fail" lines, with the failure that ended it. On the checked link it first
// looks at the trap handler (LookBeforeCommand: our own handler still busy for an earlier run
// ends it early, kHandlerBusy, before the CPU is halted), and after "Init OK :)" has our own
// handler, when it runs, probe the flash (IdentifyFlash: state.trap.Findings; no log line). The
// early ends release the target and log no separator. Between two of its memory commands the user
// may stop it (the window never does): kStopped, without a line of its own; before the restart into
// the trap handler the target is released as after an early end (kQuiet), from the restart on it is
// not (kCpuRestarting). Takes no arguments.
program::Outcome Connect(program::ProgramState& state, program::UserInterface& ui,
                         const program::CommandArgs& args = {});

// Loads the image named `name` (state.trap_image's preloaded bytes, else the file it locates)
// to `address` in block writes of at most 252 bytes. TrapLength is its size once the file is
// open. False, with its log line and `why` filled in, when the file cannot be opened, holds
// kTrapImageLimit bytes or more, delivers fewer bytes than its size, or a block write fails; false
// without a line, `why` kStopped, when the user stopped it between two block writes.
bool LoadTrapFile(program::ProgramState& state, program::UserInterface& ui, std::uint32_t address,
                  const std::string& name, program::Outcome& why);

// Reads both trap pointers, writes the start pointers for an image of TrapLength bytes at
// `address` and reads both back, stopping at the first failed transfer, or before a transfer
// when the user stops it; then logs both pointers, unless it was stopped. True when all six
// transfers succeeded; otherwise `why` is kTrapPointers, or kStopped.
bool SetTrapPointers(program::ProgramState& state, program::UserInterface& ui,
                     std::uint32_t address, program::Outcome& why);

// PokeWord that logs "ADR YAZILAMADI[address]=value" when the write fails.
void PokeWordLogged(program::ProgramState& state, program::UserInterface& ui, std::uint32_t address,
                    std::uint32_t value);

}  // namespace board
