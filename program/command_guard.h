// The one place where an exception from a command's own code (a buffer that cannot be had,
// above all) is turned into what every other failure is: a log line, the separator, and a
// failure outcome. The link layers below never throw; this keeps a front end standing.
#pragma once

#include <functional>

#include "program/command.h"
#include "program/user_interface.h"

namespace program {

// Runs `command` and returns its outcome. When it throws instead, logs kLogOutOfMemory for an
// allocation failure, or kLogInternalErrorPrefix and the exception's text for any other, then
// the separator, and returns kOutOfMemory or kInternalError. What the command held (a dump's
// temporary file) is given back as the exception passes.
Outcome RunGuarded(UserInterface& ui, const std::function<Outcome()>& command);

}  // namespace program
