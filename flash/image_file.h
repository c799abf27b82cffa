// Writing a flash dump so that the named file only ever holds a complete image. A dump is
// often the only good copy of a board's firmware: the file it replaces keeps its content until
// the new one is whole and on the disk, and keeps its mode, owner and group.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "flash/file_calls.h"

namespace flash {

// The prefix of the temporary file beside the destination. Short, so that a temporary name
// fits wherever the final name does (file names of up to 255 bytes).
inline constexpr const char* kTemporaryPrefix = ".zj-";
constexpr std::size_t kTemporaryRandomChars = 8;

class DumpFile {
 public:
  explicit DumpFile(FileCalls& calls = SystemFileCalls()) : calls_(calls) {}
  ~DumpFile();  // removes a temporary file that was not committed
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;

  // Before the board is read: checks the destination and creates the temporary file beside
  // it. A symbolic link is followed, so its file receives the image and the link stays.
  // A character device or a pipe (/dev/null, a process substitution) is opened instead and
  // receives the image as it is, at Commit; no temporary file then.
  // Refused: a name that exists but is neither a regular file nor a character device or pipe
  // (a directory, a block device, a dangling link), a pipe no program reads, an existing file
  // this process may not write (its mode or owner forbids it: the rename would bypass that), a
  // directory where no file can be created. False with Error() set.
  bool Prepare(const std::string& path);

  // The dump goes to the open descriptor `fd` (standard output) at Commit; `fd` stays open.
  bool PrepareDescriptor(int fd);

  // Writes the image to the temporary file, gives it the replaced file's owner and group (as
  // far as this process may set them) and mode, puts it on the disk, renames it over the
  // destination and puts the directory on the disk. On failure the old file is unchanged, the
  // temporary file is gone and Error() says why. Only after a successful Prepare. A device, a
  // pipe or a descriptor gets the image written straight to it.
  bool Commit(const std::uint8_t* data, std::size_t size);

  // The temporary file Prepare created, until Commit renames it or it is removed; else empty.
  const std::string& TemporaryPath() const { return temporary_; }

  // The system's reason for the last failure, e.g. "Permission denied".
  const std::string& Error() const { return error_; }

 private:
  bool Fail(int error);
  bool Fail(const char* reason);
  void RemoveTemporary();
  bool PrepareStream(const std::string& path);
  bool WriteAll(const std::uint8_t* data, std::size_t size);
  bool SyncDirectory();

  FileCalls& calls_;
  std::string destination_;  // the file the image is renamed to
  std::string directory_;    // the destination's directory
  std::string temporary_;    // empty when none exists
  int fd_ = -1;
  bool owns_fd_ = true;    // closed by us; not a descriptor we were given
  bool stream_ = false;    // written straight: a device, a pipe or a given descriptor
  bool replaces_ = false;  // an existing file is replaced
  mode_t old_mode_ = 0;
  uid_t old_owner_ = 0;
  gid_t old_group_ = 0;
  std::string error_;
};

}  // namespace flash
