// The program shell around the commands: start-up, the first steps of every command, and
// shut-down, as the window runs them and the command line does too.
#pragma once

#include <cstdint>
#include <functional>

#include "port/lpt_table.h"
#include "program/program_state.h"
#include "program/user_interface.h"

namespace program {

// Start values, then port access for `first_port` (LPT1 in the window) where it must be
// obtained. When it cannot be had, passes each of the port layer's reasons to
// ReportSystemError, shows "parelel port tanimlanamadi kontrol et" and returns false
// (PortReady false). No other port is opened, locked or claimed.
bool StartUp(ProgramState& state, UserInterface& ui, std::uint16_t first_port = port::kLpt1Base);

// The first steps of every command: PortBase from the port choice, the port-ready check, and
// access following the port choice. False (after the error dialog) when the command must end;
// when the chosen port could not be had, its reasons go to ReportSystemError before the dialog.
bool CommonPreamble(ProgramState& state, UserInterface& ui);

// Releases the target (TRST low) on the port whose access is held, then gives access back;
// `before_access_is_given_back`, when given, runs between the two.
void ShutDown(ProgramState& state, const std::function<void()>& before_access_is_given_back = {});

}  // namespace program
