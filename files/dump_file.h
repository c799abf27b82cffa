// Writing a flash dump so that the named file only ever holds a complete image. A dump is
// often the only good copy of a board's firmware: the file it replaces keeps its content until
// the new one is whole and on the disk, and keeps its mode, owner and group. A pipe or a device
// has no old content to keep: it takes the image as it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "files/file_calls.h"

namespace files {

// The prefix of the temporary file beside the destination. Short, so that a temporary name
// fits wherever the final name does (file names of up to 255 bytes).
inline constexpr const char* kTemporaryPrefix = ".zj-";
constexpr std::size_t kTemporaryRandomChars = 8;

// True for a name that is a character device or a pipe (links followed): a dump to it is
// written straight, without a temporary file.
bool IsDumpStream(const std::string& path, FileCalls& calls = SystemFileCalls());

// The file that `path` names, as two names of one file give it alike before the file exists:
// every link resolved when it exists, else its directory resolved and its name added; `path`
// itself when neither can be resolved.
std::string DumpDestination(const std::string& path, FileCalls& calls = SystemFileCalls());

// Opens the character device or pipe `path` for writing, without blocking in the open (a pipe
// no program reads would hold it forever), then makes its writes wait for a slow reader.
// Returns the handle, or kNoFile with `error` set ("no program reads from this pipe", or the
// system's reason).
FileHandle OpenDumpStream(const std::string& path, std::string& error,
                          FileCalls& calls = SystemFileCalls());

class DumpFile {
 public:
  explicit DumpFile(FileCalls& calls = SystemFileCalls()) : calls_(calls) {}
  ~DumpFile();  // removes a temporary file that was not committed
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;

  // Told the name of the temporary file whenever one is on the disk under a name, and "" once
  // it has none any more (renamed into place, or removed): the name must not outlive the
  // program if it ends at once.
  void WatchTemporaryName(std::function<void(const std::string& path)> watcher) {
    watcher_ = std::move(watcher);
  }

  // Whether `path` can take a dump, as Prepare decides it, without creating or opening
  // anything: the look before the board is touched. A character device or a pipe passes here
  // (whether a pipe has a reader only an open can tell: see OpenDumpStream). False with
  // Error() set.
  bool Check(const std::string& path);

  // Before the board is read: checks the destination and creates the temporary file beside
  // it: unnamed where the file system can (O_TMPFILE), so that nothing but a complete image
  // ever gets a name, even when the program is killed; a named one beside it otherwise, which
  // the system removes when the program ends before it is complete, where it can (Windows). A
  // symbolic link is followed, so its file receives the image and the link stays.
  // A character device or a pipe (/dev/null, a process substitution) is opened instead and
  // receives the image as it comes (WriteNext, Commit); no temporary file then.
  // Refused: a name that exists but is neither a regular file nor a character device or pipe
  // (a directory, a block device, a dangling link), a pipe no program reads, an existing file
  // this process may not write (its mode or owner forbids it: the rename would bypass that), a
  // directory where no file can be created, and anything in procfs, sysfs or another of the
  // kernel's own file systems (a new name by its directory), however it looks: "it is a file
  // of procfs, ...". False with Error() set.
  bool Prepare(const std::string& path);

  // The dump goes to the open `handle` (standard output, or a stream opened before), through
  // WriteNext and Commit; `handle` stays open.
  bool PrepareStream(FileHandle handle);

  // The dump goes straight to a device, a pipe or a given descriptor (after Prepare or
  // PrepareStream): its bytes may go out as they come (WriteNext), and what went out stays
  // there whatever happens after.
  bool Streams() const { return stream_; }

  // A stream only: writes `size` more bytes of the image to it now, so that a reader that went
  // away or a full device is found at once. False with Error() set ("Broken pipe", "No space
  // left on device"); the stream is then given up.
  bool WriteNext(const std::uint8_t* data, std::size_t size);

  // Writes the image to the temporary file, gives it the replaced file's owner and group (as
  // far as this process may set them) and mode, puts it on the disk, gives it a temporary name
  // when it has none (or keeps the one it has past its close), puts it in the destination's
  // place in one step and puts the directory on the disk. On
  // failure the old file is unchanged, the temporary file is gone and Error() says why. Only
  // after a successful Prepare. A device, a pipe or a descriptor gets `data` written straight
  // to it (what WriteNext has not sent: nothing more, when it sent everything) and, when it
  // was opened here, closed.
  bool Commit(const std::uint8_t* data, std::size_t size);

  // The named temporary file that exists now, until Commit renames it or it is removed; empty
  // while there is none, or while the temporary file has no name.
  const std::string& TemporaryPath() const { return temporary_; }

  // The system's reason for the last failure, e.g. "Permission denied".
  const std::string& Error() const { return error_; }

 private:
  bool Fail(int error);
  bool Fail(const char* reason);
  void RemoveTemporary();
  void NameTemporary(std::string name);
  // Resolves the destination as Prepare and Check take it; true for a stream (then nothing
  // else is set), false with Error() for a refused name.
  bool Inspect(const std::string& path, bool& stream);
  // False with Error() for a path, or the directory of a new one, in the kernel's own files.
  bool OutsideKernelFiles(const std::string& path);
  bool CheckDirectory();
  bool CreateUnnamed();
  bool CreateNamed();
  bool LinkUnnamed();
  bool WriteAll(const std::uint8_t* data, std::size_t size);
  bool SyncDirectory();

  FileCalls& calls_;
  std::function<void(const std::string&)> watcher_;
  std::string destination_;  // the file the image is renamed to
  std::string directory_;    // the destination's directory
  std::string temporary_;    // empty when no named temporary exists
  bool unnamed_ = false;     // fd_ is an O_TMPFILE file, not linked yet
  FileHandle fd_ = kNoFile;
  bool owns_fd_ = true;    // closed by us; not a handle we were given
  bool stream_ = false;    // written straight: a device, a pipe or a given descriptor
  bool replaces_ = false;  // an existing file is replaced
  FileOwnership old_ownership_;
  std::string error_;
};

}  // namespace files
