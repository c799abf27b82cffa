#include "target/executable_directory.h"

#include <unistd.h>

#include <array>

namespace target {
namespace {

constexpr std::size_t kPathRoom = 4096;  // PATH_MAX on Linux
inline constexpr const char* kOwnExecutable = "/proc/self/exe";

}  // namespace

std::string ExecutableDirectory() {
  std::array<char, kPathRoom> path{};
  const ssize_t n = ::readlink(kOwnExecutable, path.data(), path.size() - 1);
  if (n <= 0) return "./";
  std::string full(path.data(), static_cast<std::size_t>(n));
  const auto slash = full.rfind('/');
  return slash == std::string::npos ? std::string("./") : full.substr(0, slash + 1);
}

}  // namespace target
