// The file system calls with which a dump is written, behind one small seam so that tests can
// make any of them fail or watch their order. Each returns 0 or the errno of its failure.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace flash {

class FileCalls {
 public:
  virtual ~FileCalls() = default;

  // open(path, flags, mode); on success `fd` holds the descriptor.
  virtual int Open(const std::string& path, int flags, mode_t mode, int& fd);
  // One write(2): `written` gets its count (0 on failure).
  virtual int Write(int fd, const void* data, std::size_t size, std::size_t& written);
  virtual int Fsync(int fd);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  virtual int Close(int fd);
  virtual int Rename(const std::string& from, const std::string& to);
  // linkat(from, to) following a symbolic link at `from`: gives the file behind a
  // /proc/self/fd entry a name.
  virtual int Link(const std::string& from, const std::string& to);
  virtual int Unlink(const std::string& path);
};

// The real calls.
FileCalls& SystemFileCalls();

}  // namespace flash
