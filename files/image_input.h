// An image file opened for reading front to back: the trap handler's image for connect, a
// flash image for the write and verify commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/file_calls.h"

namespace files {

// An image that is already in memory (read from standard input), or why it could not be had.
struct ImageBytes {
  std::vector<std::uint8_t> bytes;
  std::string error;  // not empty: there is no image, for this reason
};

class ImageInput {
 public:
  explicit ImageInput(FileCalls& calls = SystemFileCalls()) : calls_(calls) {}
  ~ImageInput();  // closes the file
  ImageInput(const ImageInput&) = delete;
  ImageInput& operator=(const ImageInput&) = delete;

  // Opens `path` for reading and takes its length (seek to the end, then back). A name that
  // is not a regular file (a directory, a FIFO that would block) is refused. False with
  // Error() set.
  bool Open(const std::string& path);
  // Reads from `image` instead of a file. False, with Error() set, when it holds an error.
  bool OpenBytes(std::shared_ptr<const ImageBytes> image);
  // A shared lock on the open file: false, with Error() set, while another program holds it
  // locked for writing, since the file may then change under the transfer. Memory needs none.
  bool LockAgainstWriters();
  std::uint64_t Length() const { return length_; }

  // Reads the next `size` bytes. False when the file delivered fewer (it shrank since it was
  // opened) or a read failed; Error() then says why.
  bool ReadNext(std::uint8_t* data, std::size_t size);

  // Reads `size` bytes from `offset` on, without moving where ReadNext goes on: for a look at
  // the image ahead of its transfer. False, as ReadNext, when fewer came.
  bool ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size);

  const std::string& Error() const { return error_; }

 private:
  // From the current position (offset < 0) or from `offset`, until `size` bytes came.
  bool ReadFrom(std::int64_t offset, std::uint8_t* data, std::size_t size);

  FileCalls& calls_;
  FileHandle fd_ = kNoFile;
  std::shared_ptr<const ImageBytes> memory_;  // when reading from memory
  std::size_t position_ = 0;                  // in memory_
  std::uint64_t length_ = 0;
  std::string error_;
};

}  // namespace files
