// SIGINT, SIGTERM and SIGHUP for the command-line front end (on Windows the console's Ctrl-C,
// Ctrl-Break, close, logoff and shutdown: stop_events.h). A stop only sets a flag: the
// running command stops at its next safe point (between blocks of a read, between pieces of a
// write, between two status reads of a trap command, between two memory commands of connect),
// never inside a packet or a block write, and the program then cleans up as after any other
// stop: the dump's temporary file removed, the target released, the port given back.
//
// One stop is one stop however it is delivered: `timeout` and service managers send it to the
// process and to its group, so a signal within kSameStopMs of the one before it is the same
// stop. Only one that comes later ends the program at once (the forced end): the data register
// to 0 (TCK and TRST low) with the one access the held port allows, the temporary file
// removed, one line on stderr, and 128 + its number. The handlers touch nothing but
// async-signal-safe calls. SIGPIPE is ignored: a reader that went away is a failed write.
// On Windows the numbers are those of the C runtime's signals the events stand for: Ctrl-C
// SIGINT 2 (exit 130), Ctrl-Break SIGBREAK 21 (149), the console's close SIGHUP 1 (129, the
// terminal went away, as on Linux), logoff and shutdown SIGTERM 15 (143).
#pragma once

#include <cstdint>
#include <string>

#include "cli/stop_events.h"
#include "cli/stop_source.h"

namespace cli {

constexpr int kSignalExitBase = 128;  // the shells' exit status for "ended by signal n" is n + 128
// Deliveries of a stop closer together than this are the same stop.
constexpr std::int64_t kSameStopMs = 1000;

// "SIGINT" for SIGINT, and so on (on Windows "Ctrl-C (SIGINT)"); "signal N" for any other.
std::string SignalName(int number);

// Milliseconds of a steady clock; it must be callable from a signal handler.
using StopClock = std::int64_t (*)();

// Installs the handlers (once per process; later calls change nothing), ignores SIGPIPE, and
// returns the source that answers from them. `clock` times the deliveries (a monotonic clock
// unless a test gives its own).
StopSource& InstallStopSignals(StopClock clock = nullptr);

}  // namespace cli
