// The one line on stderr that says why a command made the program exit 1: what failed, in
// plain English, and what to do. The log on stdout keeps the window's own words; this is the
// reason for the person at the bench or the script that called us.
#pragma once

#include <cstdint>
#include <string>

#include "cli/command_context.h"
#include "program/choices.h"
#include "program/command.h"

namespace cli {

// The reason for `outcome`, without the program's name and the command: e.g. "the trap handler
// is not running (...): put connect before erase on the same command line". Empty for an
// outcome that is no failure.
std::string FailureReason(const program::Outcome& outcome, const CommandContext& context);

}  // namespace cli
