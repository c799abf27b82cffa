// Paths as each system writes them: the one place the rest asks where a path's directory ends,
// how a name joins a directory and whether a path depends on the working directory. The
// system's style is passed in, so that both systems' rules are tested on every system.
#pragma once

#include <string>

#include "files/file_calls.h"

namespace files {

// '/' on every system; '\' too on Windows.
bool IsSeparator(char c, PathStyle style);

// `path` up to and with its last separator: the directory an executable lies in. Empty when
// `path` has no separator.
std::string DirectoryPart(const std::string& path, PathStyle style);

// The directory `path` names a file in, as a temporary beside it needs it: "." for a bare name,
// "C:" for "C:name" on Windows; the root keeps its separator ("/", "C:\"), any other directory
// loses it.
std::string DirectoryOf(const std::string& path, PathStyle style);

// The file's own name in `path`: after its last separator, or after a bare drive ("C:name" on
// Windows).
std::string LeafOf(const std::string& path, PathStyle style);

// `name` in `directory`, with one separator between them (the system's own where one is
// added).
std::string InDirectory(const std::string& directory, const std::string& name, PathStyle style);

// True for a path that names the same file from every working directory: "/..." on POSIX;
// "C:\..." or "\\server\share\..." on Windows.
bool IsAbsolute(const std::string& path, PathStyle style);

}  // namespace files
