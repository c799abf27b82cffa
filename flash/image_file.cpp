#include "flash/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace flash {
namespace {

constexpr mode_t kNewFileMode = 0666;  // as a plain create gives, before the umask
constexpr mode_t kPermissionBits = 07777;
constexpr int kTemporaryNameTries = 100;  // names taken by other runs are skipped

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Where the image must go: the file itself, also when `path` is a symbolic link to it, so
// that the rename replaces the file and the link survives. Empty when the name exists but is
// not a regular file (a device, a directory, a dangling link): a dump never goes there.
std::string ResolveDestination(const std::string& path, bool& exists, mode_t& mode) {
  struct stat seen {};
  exists = ::lstat(path.c_str(), &seen) == 0;
  if (!exists) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return {};
  if (::stat(resolved, &seen) != 0 || !S_ISREG(seen.st_mode)) return {};
  mode = seen.st_mode & kPermissionBits;
  return resolved;
}

// Creates a new temporary file beside `destination`, with the mode a fresh file gets under
// the umask. Returns its descriptor, or -1.
int CreateTemporary(const std::string& destination, std::string& name) {
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    name = destination + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool WriteImageWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
  if (path.empty()) return false;
  bool exists = false;
  mode_t old_mode = 0;
  const std::string destination = ResolveDestination(path, exists, old_mode);
  if (destination.empty()) return false;

  std::string temporary;
  const int fd = CreateTemporary(destination, temporary);
  if (fd < 0) return false;

  // A replaced file keeps its permissions; a new one has what the umask gave it.
  bool ok =
      WriteAll(fd, data, size) && (!exists || ::fchmod(fd, old_mode) == 0) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.c_str(), destination.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace flash
