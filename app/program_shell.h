// The program's start and end (jtag_up): the application, its title, Form1 and the message
// loop. Both executables, the real one and the simulated board, begin here; each toolkit
// (app/qt/, app/win32/) implements RunProgram its own way, chosen by the build.
#pragma once

#include "app/command_line.h"
#include "files/trap_image.h"
#include "jtag/tick_source.h"
#include "port/lpt_port.h"

namespace app {

// The name the desktop shows for the program as a whole, apart from the window's caption.
inline constexpr const char* kApplicationTitle = "Zelvok Jtag";

// Answers --help and --version on stdout with 0 before any window exists. Otherwise starts the
// toolkit; an option that neither the program nor the toolkit takes is reported on stderr and
// returns kUsageErrorStatus before any window or port is opened. Then creates Form1 over
// `drivers` with connect loading from `trap_image` and the steps ZELVOK_LINK gives (read once,
// here; FormCreate may show its error first), shows it and runs the message loop until Form1 is
// closed. Delays wait on `ticks`, the PC's clock when null. Returns the loop's exit code.
int RunProgram(const ProgramIdentity& program, int& argc, char** argv,
               port::LptPort::DriverFactory drivers,
               files::TrapImageSource trap_image = files::SearchedTrapImage(),
               jtag::TickSource* ticks = nullptr);

}  // namespace app
