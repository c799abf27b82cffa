// The one line on stderr that says why a command made the program exit 1: what failed, in
// plain English, and what to do. The log on stdout keeps the window's own words; this is the
// reason for the person at the bench or the script that called us.
#pragma once

#include <cstdint>
#include <string>

#include "cli/commands.h"
#include "program/command.h"

namespace cli {

// What a reason may name besides the outcome itself.
struct ReasonContext {
  const char* command = "";           // the command's word on the command line
  CommandId id = CommandId::kDetect;  // and which command that is
  const char* port = "LPT1";          // the port the cable is on
  std::uint16_t port_base = 0;        // its data register
  int poll_limit = 0;                 // status reads a trap completion is given
  bool after_write = false;           // the outcome is the read-back of a write
  bool stream = false;                // the command's file is "-", a standard stream
  int signal = 0;                     // for a stop: the signal that asked for it
};

// The notes a command's outcome may carry, beside its result or its reason:
// "N of M pieces were all 0xFF and not sent (--no-skip sends them)" for a write that left
// pieces out; empty when it left none out.
std::string SkippedPiecesNote(const program::Outcome& outcome);
// The warning for a 2 MB read whose halves are the same bytes; empty for any other outcome.
std::string MirroredHalvesNote(const program::Outcome& outcome);
// The warning for a command of the 1 MB window over a chip that answers below it.
std::string LooksLike2MbNote(const char* command);

// "N of M blocks read again (...)" for a command whose read loop got to its verdict; empty for
// one that read no flash blocks.
std::string ReadAgainNote(const program::Outcome& outcome);

// The reason for `outcome`, without the program's name and the command: e.g. "the trap handler
// is not running (...): put connect before erase on the same command line". Empty for an
// outcome that is no failure.
std::string FailureReason(const program::Outcome& outcome, const ReasonContext& context);

}  // namespace cli
