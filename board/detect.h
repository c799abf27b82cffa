// A look at the cable and the board before anything is changed: the JTAG start, the IDCODE and
// the CPU's name as connect logs them, then the target is let go. Nothing reaches the CPU's
// debug link, so the CPU is never halted and its memory never written: safe on any board, at
// any time, as the first thing to run at a bench.
#pragma once

#include "program/command.h"
#include "program/program_state.h"
#include "program/user_interface.h"

namespace board {

// The preamble, "Init JTAG", the IDCODE line and, for a known CPU, its line; TRST low; the
// separator. kDone for a CPU the table knows. Else kFailed: kTdoStuck (IDCODE 00000000 or
// FFFFFFFF: nothing drives TDO), kIrCaptureWrong (value: the capture, not 00001: no IEEE
// 1149.1 TAP answers), or kUnknownCpu (value: the IDCODE). Takes no arguments.
program::Outcome Detect(program::ProgramState& state, program::UserInterface& ui,
                        const program::CommandArgs& args = {});

}  // namespace board
