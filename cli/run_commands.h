// The program around the commands, as the window runs it: start-up, the commands one after
// another on one program state, shut-down.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_user_interface.h"
#include "cli/standard_streams.h"
#include "files/trap_image.h"
#include "jtag/tick_source.h"
#include "port/lpt_port.h"

namespace cli {

constexpr int kExitDone = 0;    // every command ran to its end
constexpr int kExitFailed = 1;  // no port or trap image, or a command failed (stderr says why)
constexpr int kExitUsage = 2;   // the command line was wrong; nothing ran
// After a stop asked by signal n: kSignalExitBase + n (stop_signals.h).

// First checks every file on the line (CheckInputs: the images, the dumps' destinations, the
// trap image from `trap`); a refusal is one reason line and kExitFailed, and no port is
// touched. Then starts up on `drivers` with access to the chosen port only (a failure shows
// the start-up dialog's text: kExitFailed), runs the commands in order until one does not end
// kDone (the rest do not run), and shuts down in every case that got past start-up. A command
// that failed makes one reason line on stderr and kExitFailed; a run in which signal n asked
// to stop, 128 + n, whenever it came. After the first command that read the 1 MB window
// whole, one block read below it: a warning when a 2 MB chip seems to be behind it.
// "-" is the standard stream of `streams`: read's dump goes to its output, the image of write
// and verify comes from its input (read once, at most the window and a byte).
int RunCommands(const CliOptions& options, port::LptPort::DriverFactory drivers,
                jtag::TickSource& ticks, CliUserInterface& ui,
                files::TrapImageSource trap = files::SearchedTrapImage(),
                const StandardStreams& streams = {});

// Where connect finds its image on real ports: the --trap file, else the search for trap.bin.
files::TrapImageSource TrapImageFor(const CliOptions& options);

// Where connect finds its image with --simulate: the --trap file when one is given, else the
// project's own trap.bin (files::OwnTrapImage), which the simulated board then runs.
files::TrapImageSource SimulatedTrapImage(const CliOptions& options);

// The whole program on the words after its name: --help (usage on `out`, kExitDone),
// --version (on `out`, kExitDone), --list-ports (on `out`, kExitDone), a usage error (the
// reason and where to find help on `err`, kExitUsage), or the commands on the simulated board
// (with the project's trap.bin, unless --trap names one, and the host's clock on the board's
// time) or on the real ports, with the log on
// `out` (on `err` when a dump goes to stdout, nowhere with -q), the progress line when `err` is
// a terminal, and SIGINT, SIGTERM and SIGHUP asking the commands to stop.
// `streams` are the standard streams as TakeStandardStreams found them at start.
int Main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
         const StandardStreams& streams = {});

}  // namespace cli
