#include "files/executable_directory.h"

#include "files/file_calls.h"
#include "files/path_rules.h"

namespace files {
namespace {

inline constexpr const char* kHere = "./";  // when the system does not say where we are

}  // namespace

std::string ExecutableDirectory() {
  const std::string directory = DirectoryPart(ExecutablePath(), SystemPathStyle());
  return directory.empty() ? std::string(kHere) : directory;
}

}  // namespace files
