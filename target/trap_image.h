// Where connect finds the trap handler's image. An installed program cannot keep files beside
// /usr/bin, so "trap.bin" is looked for beside the executable first, then in the user's and
// the system's data directories (XDG base directories), under "zelvok-jtag/".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace target {

inline constexpr const char* kTrapFileName = "trap.bin";
inline constexpr const char* kDataSubdirectory = "zelvok-jtag/";

// What connect loads: the name its log lines show, and the file it opens for that name.
struct TrapImageSource {
  std::string name = kTrapFileName;
  // The path to open for `name`. Never empty.
  std::function<std::string(const std::string& name)> locate;
};

// What the search looks at, so that tests can give it a world of their own.
struct TrapSearchEnvironment {
  std::string executable_directory;  // with its trailing separator
  std::function<std::optional<std::string>(const char* variable)> getenv;
  std::function<bool(const std::string& path)> is_file;  // a regular file, links followed
};

// The places `name` is looked for, in order: beside the executable; $XDG_DATA_HOME (default
// $HOME/.local/share); each directory of $XDG_DATA_DIRS (default /usr/local/share:/usr/share);
// each of the last two with kDataSubdirectory. Relative or empty entries are ignored, as the
// base-directory rules say: they would make the image depend on the working directory.
std::vector<std::string> TrapImageCandidates(const std::string& name,
                                             const TrapSearchEnvironment& env);

// The first candidate that is a file; the one beside the executable when none is, so that
// opening it fails and the log names the file as missing.
std::string FindTrapImage(const std::string& name, const TrapSearchEnvironment& env);

// The search on this process's environment and file system.
TrapSearchEnvironment SystemTrapSearchEnvironment();

// trap.bin, searched for as above: what the window and the command line load by default.
TrapImageSource SearchedTrapImage();

// Exactly the file at `path`, shown in the log by that path: the command line's --trap.
TrapImageSource TrapImageAt(const std::string& path);

// Exactly the file at `path`, shown in the log as `name`: the simulation's stand-in.
TrapImageSource TrapImageAs(const std::string& name, const std::string& path);

}  // namespace target
