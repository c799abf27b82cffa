// The program around the commands, as the window runs it: start-up, the commands one after
// another on one program state, shut-down.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_user_interface.h"
#include "jtag/tick_source.h"
#include "port/lpt_port.h"

namespace cli {

constexpr int kExitDone = 0;    // every command ran to its end
constexpr int kExitFailed = 1;  // no port at start-up, or a command failed (the log says why)
constexpr int kExitUsage = 2;   // the command line was wrong; nothing ran

// Starts up on `drivers` (a failure shows the start-up dialog's text: kExitFailed), runs the
// commands in order until one does not end kDone (kExitFailed; the rest do not run), and
// shuts down in every case that got past start-up.
int RunCommands(const CliOptions& options, port::LptPort::DriverFactory drivers,
                jtag::TickSource& ticks, CliUserInterface& ui);

// The whole program on the words after its name: --help (usage on `out`, kExitDone), a usage
// error (the reason and the usage on `err`, kExitUsage), or the commands on the simulated
// board or on the real ports, with the progress line when `err` is a terminal.
int Main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace cli
