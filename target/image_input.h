// An image file opened for reading front to back: the trap handler's image for connect, a
// flash image for the write and verify commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace target {

class ImageInput {
 public:
  ImageInput() = default;
  ~ImageInput();  // closes the file
  ImageInput(const ImageInput&) = delete;
  ImageInput& operator=(const ImageInput&) = delete;

  // Opens `path` for reading and takes its length (seek to the end, then back). A name that
  // is not a regular file (a directory, a FIFO that would block) is refused. False with
  // Error() set.
  bool Open(const std::string& path);
  // A shared lock on the open file: false, with Error() set, while another program holds it
  // locked for writing, since the file may then change under the transfer.
  bool LockAgainstWriters();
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

}  // namespace target
