// Where connect finds the trap handler's image. An installed program cannot keep files beside
// /usr/bin, so "trap.bin" is looked for beside the executable first, then in the user's and
// the system's data directories: on Linux the XDG base directories, under "zelvok-jtag/"; on
// Windows %LOCALAPPDATA% and %PROGRAMDATA%, under "Zelvok Jtag\".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/file_calls.h"

namespace files {

inline constexpr const char* kTrapFileName = "trap.bin";
inline constexpr const char* kDataSubdirectory = "zelvok-jtag/";
inline constexpr const char* kWindowsDataSubdirectory = "Zelvok Jtag\\";
// Connect writes the image into the CPU's RAM from 0x80000140 on, and the trap's workspace and
// mailbox, with its 4 KB buffer, lie right after it: the two must fit into the board's RAM
// together. Trap handlers are a few kilobytes. An image of this size or more is none: loading
// it would take minutes and fail beyond the RAM, and reading it whole would only risk the
// memory of the machine.
constexpr std::uint64_t kTrapImageLimit = std::uint64_t{1} << 20;

// What connect loads: the name its log lines show, and the file it opens for that name.
struct TrapImageSource {
  std::string name = kTrapFileName;
  // The path to open for `name`. Never empty.
  std::function<std::string(const std::string& name)> locate;
  // Every place a search looks at for `name`, in order, for the message when none serves;
  // not set for a source that names one file.
  std::function<std::vector<std::string>(const std::string& name)> places;
  // For a search: whether `path` is a file, as the search tells. A search locates the first of
  // its places that is one, so a located path that is none means it found the image nowhere,
  // and the reason can say what to do rather than which file could not be opened.
  std::function<bool(const std::string& path)> is_file;
  // For a search: the system whose places it searches, for where the tool's own image lies.
  PathStyle style = PathStyle::kPosix;
  // The image, read before the board was touched: connect loads these bytes and opens nothing.
  std::shared_ptr<const std::vector<std::uint8_t>> preloaded;
  // What the image is, for a reader, when its path says nothing of it (an image held in
  // memory); empty for a file of the user's.
  std::string description;
};

// A trap image read whole, or why not.
struct TrapImageRead {
  bool opened = false;       // the file was opened; `length` is its size
  std::uint64_t length = 0;  // as the file claimed when it was opened
  bool ok = false;           // `bytes` holds all of it
  std::vector<std::uint8_t> bytes;
  std::string error;  // when not ok: the system's reason, or that it is too large
};

// Reads the regular file at `path` whole. Not ok when it cannot be opened, holds
// kTrapImageLimit bytes or more (nothing is allocated for it then), or delivers fewer bytes
// than its length.
TrapImageRead ReadTrapImage(const std::string& path);

// Where the tool's own trap handler is installed: the package's place on Linux; on Windows it
// comes beside the .exe files in the ZIPs.
inline constexpr const char* kPackagedTrapImage = "/usr/share/zelvok-jtag/trap.bin";

// Why the image of `source` named `name` could not be had, for stderr: "cannot read PATH:
// REASON", and for a search "; searched, in order: A, B, C" with every place it looked at. A
// search that found `name` nowhere leads with that and what to do (NoTrapImageReason).
std::string TrapImageProblem(const TrapImageSource& source, const std::string& name,
                             const std::string& path, const std::string& reason);

// A search for `name` that found it at none of `places` (in the order searched, the first
// beside the executable, the second the user's own): that erase and write need it, that the
// tool's own comes with it (kPackagedTrapImage, or beside the .exe for kWindows), where a user's
// own is found first, and every place searched.
std::string NoTrapImageReason(const std::string& name, const std::vector<std::string>& places,
                              PathStyle style);
// What the search looks at, so that tests can give it a world of their own.
struct TrapSearchEnvironment {
  std::string executable_directory;  // with its trailing separator
  std::function<std::optional<std::string>(const char* variable)> getenv;
  std::function<bool(const std::string& path)> is_file;  // a regular file, links followed
  PathStyle style = PathStyle::kPosix;                   // which directories are searched
};

// The places `name` is looked for, in order: beside the executable; then for kPosix
// $XDG_DATA_HOME (default $HOME/.local/share) and each directory of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share), each with kDataSubdirectory; for kWindows %LOCALAPPDATA% and
// %PROGRAMDATA%, each with kWindowsDataSubdirectory. Relative or empty entries are ignored, as
// the base-directory rules say: they would make the image depend on the working directory.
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

// Exactly the file at `path`, shown in the log as `name`: the tests' built trap.bin.
TrapImageSource TrapImageAs(const std::string& name, const std::string& path);

}  // namespace files
