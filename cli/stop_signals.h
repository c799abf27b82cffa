// SIGINT, SIGTERM and SIGHUP for the command-line front end. The first of them only sets a
// flag: the running command stops at its next safe point (between blocks of a read, between
// pieces of a write), never inside a packet or a block write, and the program then cleans up
// as after any other stop: the dump's temporary file removed, the target released, the port
// given back. A second signal ends the program at once with 128 + its number, still removing
// the temporary file. The handlers touch nothing but async-signal-safe calls.
#pragma once

#include <string>

#include "cli/stop_source.h"

namespace cli {

constexpr int kSignalExitBase = 128;  // the shells' exit status for "ended by signal n" is n + 128

// The three signals, one row each: number and name.
struct StopSignalName {
  int number;
  const char* name;  // "SIGINT"
};

// "SIGINT" for SIGINT, and so on; "signal N" for any other.
std::string SignalName(int number);

// Installs the handlers (once per process; later calls change nothing) and returns the source
// that answers from them.
StopSource& InstallStopSignals();

}  // namespace cli
