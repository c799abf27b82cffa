// The project's own trap handler, as the build leaves it beside the executables and the
// packages install it: what the simulation loads unless the user names another image. Only
// the places the project itself puts it are looked at (beside the executable, then the
// system's data directories), never the user's own data directory, where a trap.bin of the
// user's may lie.
#pragma once

#include <string>
#include <vector>

#include "files/trap_image.h"

namespace files {

// The places the project's `name` lies, in order: beside the executable; for kPosix each
// directory of $XDG_DATA_DIRS (default /usr/local/share:/usr/share) with kDataSubdirectory
// (the .deb's /usr/share/zelvok-jtag/); for kWindows %PROGRAMDATA% with
// kWindowsDataSubdirectory.
std::vector<std::string> OwnTrapImageCandidates(const std::string& name,
                                                const TrapSearchEnvironment& env);

// trap.bin, the first of OwnTrapImageCandidates that is a file (the one beside the executable
// when none is), on this process's environment and file system.
TrapImageSource OwnTrapImage();

}  // namespace files
