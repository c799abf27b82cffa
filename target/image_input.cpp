#include "target/image_input.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace target {

ImageInput::~ImageInput() {
  if (fd_ >= 0) ::close(fd_);
}

bool ImageInput::Open(const std::string& path) {
  // Not blocking in the open itself: a FIFO would wait there for a writer that never comes.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  struct stat seen {};
  if (::fstat(fd_, &seen) != 0 || !S_ISREG(seen.st_mode)) {
    error_ = "not a regular file";
    return false;
  }
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
    error_ = std::strerror(errno);
    return false;
  }
  length_ = static_cast<std::uint64_t>(end);
  return true;
}

bool ImageInput::OpenBytes(std::shared_ptr<const ImageBytes> image) {
  if (!image->error.empty()) {
    error_ = image->error;
    return false;
  }
  memory_ = std::move(image);
  position_ = 0;
  length_ = memory_->bytes.size();
  return true;
}

bool ImageInput::LockAgainstWriters() {
  if (memory_) return true;
  // Shared: other readers are welcome, a cooperating writer has to wait for us.
  if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) return true;
  error_ = errno == EWOULDBLOCK ? "locked by another program" : std::strerror(errno);
  return false;
}

bool ImageInput::ReadNext(std::uint8_t* data, std::size_t size) {
  if (memory_) {
    if (memory_->bytes.size() - position_ < size) {
      error_ = "it delivered fewer bytes than its length";
      return false;
    }
    std::copy_n(memory_->bytes.begin() + static_cast<std::ptrdiff_t>(position_), size, data);
    position_ += size;
    return true;
  }
  return ReadFrom(-1, data, size);
}

bool ImageInput::ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  if (memory_) {
    if (offset > memory_->bytes.size() || memory_->bytes.size() - offset < size) {
      error_ = "it delivered fewer bytes than its length";
      return false;
    }
    std::copy_n(memory_->bytes.begin() + static_cast<std::ptrdiff_t>(offset), size, data);
    return true;
  }
  return ReadFrom(static_cast<off_t>(offset), data, size);
}

bool ImageInput::ReadFrom(off_t offset, std::uint8_t* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = offset < 0
                          ? ::read(fd_, data + got, size - got)
                          : ::pread(fd_, data + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::strerror(errno);
      return false;
    }
    if (n == 0) {
      error_ = "it delivered fewer bytes than its length";
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace target
