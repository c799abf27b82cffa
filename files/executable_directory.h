// Where the running program lies: "trap.bin" is looked for beside it first, and the window's
// file dialogs open there.
#pragma once

#include <string>

namespace files {

// The directory of the running executable, with its trailing separator; "./" when the system
// does not say.
std::string ExecutableDirectory();

}  // namespace files
