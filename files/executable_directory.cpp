#include "files/executable_directory.h"

#include "files/file_calls.h"

namespace files {
namespace {

inline constexpr const char* kHere = "./";  // when the system does not say where we are

bool IsSeparator(char c) {
  return c == '/' || (SystemPathStyle() == PathStyle::kWindows && c == '\\');
}

}  // namespace

std::string ExecutableDirectory() {
  const std::string full = ExecutablePath();
  std::size_t end = full.size();
  while (end > 0 && !IsSeparator(full[end - 1])) --end;
  return end == 0 ? std::string(kHere) : full.substr(0, end);
}

}  // namespace files
