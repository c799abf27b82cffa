// An image file opened for the write and verify commands: read front to back, never whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace flash {

class ImageInput {
 public:
  ImageInput() = default;
  ~ImageInput();  // closes the file
  ImageInput(const ImageInput&) = delete;
  ImageInput& operator=(const ImageInput&) = delete;

  // Opens `path` for reading and takes its length (seek to the end, then back). Refused: a
  // name that is not a regular file (a directory, a FIFO that would block), and a file that
  // another program holds locked for writing, which may change under the transfer. False with
  // Error() set.
  bool Open(const std::string& path);
  std::uint64_t Length() const { return length_; }

  // Reads the next `size` bytes. False when the file delivered fewer (it shrank since it was
  // opened) or a read failed; Error() then says why.
  bool ReadNext(std::uint8_t* data, std::size_t size);

  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  std::uint64_t length_ = 0;
  std::string error_;
};

}  // namespace flash
