/*
 * Turns the result of each system call into a returned code, 0 or its errno, so callers need not
 * read errno themselves.
 */
#include "flash/file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace flash {
namespace {

int ErrnoOf(int result) {
  return result == 0 ? 0 : errno;
}

}  // namespace

int FileCalls::Open(const std::string& path, int flags, mode_t mode, int& fd) {
  const int opened = ::open(path.c_str(), flags, mode);
  if (opened < 0) return errno;
  fd = opened;
  return 0;
}

int FileCalls::Write(int fd, const void* data, std::size_t size, std::size_t& written) {
  written = 0;
  // A short write is a success too: of 4096 bytes `written` may say 1000, and the caller must send
  // the rest. EINTR is returned, not retried.
  const ssize_t n = ::write(fd, data, size);
  if (n < 0) return errno;
  written = static_cast<std::size_t>(n);
  return 0;
}

int FileCalls::Fsync(int fd) {
  return ErrnoOf(::fsync(fd));
}

int FileCalls::Fchmod(int fd, mode_t mode) {
  return ErrnoOf(::fchmod(fd, mode));
}

int FileCalls::Fchown(int fd, uid_t owner, gid_t group) {
  return ErrnoOf(::fchown(fd, owner, group));
}

int FileCalls::Close(int fd) {
  return ErrnoOf(::close(fd));
}

int FileCalls::Rename(const std::string& from, const std::string& to) {
  return ErrnoOf(std::rename(from.c_str(), to.c_str()));
}

int FileCalls::Link(const std::string& from, const std::string& to) {
  // Without AT_SYMLINK_FOLLOW the new name would link to the symbolic link itself. Unlike Rename,
  // this fails with EEXIST when `to` exists.
  return ErrnoOf(::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW));
}

int FileCalls::Unlink(const std::string& path) {
  return ErrnoOf(::unlink(path.c_str()));
}

FileCalls& SystemFileCalls() {
  static FileCalls calls;
  return calls;
}

}  // namespace flash
