// The program's start and end (jtag_up): the application object, its title, Form1 and the
// message loop. Both executables, the real one and the simulated board, begin here.
#pragma once

#include "app/command_line.h"
#include "files/trap_image.h"
#include "port/lpt_port.h"

namespace app {

inline constexpr const char* kApplicationTitle = "Zelvok Jtag";

// What the program sets on the application object once it exists, before any window: the
// title the desktop shows for the program as a whole. Only the application name is set: a
// display name would be appended to every window caption on X11.
void PrepareApplication();

// Answers --help and --version on stdout with 0, before Qt starts. Otherwise initialises the
// application, which takes Qt's own options out of argv; an option left over is reported on
// stderr and returns kUsageErrorStatus before any window or port is opened. Then prepares the
// application (PrepareApplication), creates Form1 over `drivers` with connect loading from
// `trap_image` (FormCreate may show its error first), shows it and runs the message loop until
// Form1 is closed. Returns the loop's exit code.
int RunProgram(const ProgramIdentity& program, int& argc, char** argv,
               port::LptPort::DriverFactory drivers,
               files::TrapImageSource trap_image = files::SearchedTrapImage());

}  // namespace app
