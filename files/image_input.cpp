#include "files/image_input.h"

#include <algorithm>
#include <cerrno>

namespace files {

ImageInput::~ImageInput() {
  if (fd_ != kNoFile) calls_.Close(fd_);
}

bool ImageInput::Open(const std::string& path) {
  // Not blocking in the open itself: a FIFO would wait there for a writer that never comes.
  if (const int error = calls_.OpenForReading(path, false, fd_)) {
    fd_ = kNoFile;
    error_ = ErrorText(error);
    return false;
  }
  bool regular = false;
  std::uint64_t length = 0;
  const int error = calls_.Measure(fd_, regular, length);
  if (!regular) {
    error_ = "not a regular file";
    return false;
  }
  if (error != 0) {
    error_ = ErrorText(error);
    return false;
  }
  length_ = length;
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
  const int error = calls_.LockShared(fd_);
  if (error == 0) return true;
  error_ = error == EWOULDBLOCK ? "locked by another program" : ErrorText(error);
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
  return ReadFrom(static_cast<std::int64_t>(offset), data, size);
}

bool ImageInput::ReadFrom(std::int64_t offset, std::uint8_t* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    std::size_t n = 0;
    const int error = offset < 0 ? calls_.Read(fd_, data + got, size - got, n)
                                 : calls_.ReadAt(fd_, static_cast<std::uint64_t>(offset) + got,
                                                 data + got, size - got, n);
    if (error == EINTR) continue;
    if (error != 0) {
      error_ = ErrorText(error);
      return false;
    }
    if (n == 0) {
      error_ = "it delivered fewer bytes than its length";
      return false;
    }
    got += n;
  }
  return true;
}

}  // namespace files
