// The file system and standard-stream calls of this system, behind one small seam: the dump
// file, the image inputs, the search for trap.bin, the simulated board's state file and the
// standard streams use nothing else, so that tests can make any call fail or watch their order,
// and so that one file per system (file_calls_posix.cpp, file_calls_windows.cpp) holds all that
// names a system. The base class's calls are the system's own; a test overrides the ones it
// watches. Each returns 0 or the <cerrno> number of its failure (Windows' own codes are mapped
// onto those numbers), which ErrorText words the same way on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace files {

// An open file, device or pipe of this system: a descriptor or a handle.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

enum class PathKind {
  kRegular,    // a file with bytes of its own
  kDirectory,  // a directory
  kStream,     // a character device or a pipe (/dev/null, NUL, CON, a FIFO, \\.\pipe\...)
  kOther,      // anything else (a block device, a socket)
};

// What the system keeps on a file itself about who may use it: mode bits, owner and group
// where the system has them (on Windows the replace keeps the file's own security instead).
struct FileOwnership {
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

struct PathStatus {
  PathKind kind = PathKind::kOther;
  FileOwnership ownership;
};

enum class Access {
  kWriteFile,  // the existing file may be written
  kCreateIn,   // files may be created in the directory
};

// How paths are written on this system: the separators, what makes a path absolute, and where
// a user's and the machine's data directories are.
enum class PathStyle { kPosix, kWindows };

enum class StandardStream { kInput, kOutput, kError };

class FileCalls {
 public:
  virtual ~FileCalls() = default;

  // What is at `path`, links followed (stat). ENOENT when nothing is there.
  virtual int Status(const std::string& path, PathStatus& status);
  // 0 when anything at all is at `path` itself, a dangling symbolic link too (lstat).
  virtual int Exists(const std::string& path);
  // `path` made absolute with every symbolic link resolved (realpath).
  virtual int Resolve(const std::string& path, std::string& resolved);
  // Whether this process may write the file, or create files in the directory, at `path`,
  // without changing anything there.
  virtual int MayAccess(const std::string& path, Access access);
  // The name of the kernel's own file system that `path` lies on (links followed, statfs):
  // "procfs", "sysfs" or one mounted beside them, whose files are the kernel's views and
  // settings, not storage: a write there goes to the kernel. Empty for every other file system,
  // and on a system that has none of them (Windows).
  virtual int KernelFileSystem(const std::string& path, std::string& name);

  // A character device or pipe opened for writing without waiting in the open (a pipe no
  // program reads would hold it forever: ENXIO), whose writes then wait for a slow reader.
  virtual int OpenStream(const std::string& path, FileHandle& handle);
  // A new file in `directory` that has no name and is gone when closed (O_TMPFILE); EOPNOTSUPP,
  // EISDIR or EINVAL where the system or the file system has none.
  virtual int CreateUnnamed(const std::string& directory, FileHandle& handle);
  // Gives the unnamed file `handle` the name `name`; EEXIST when the name is taken.
  virtual int NameUnnamed(FileHandle handle, const std::string& name);
  // Creates the file `path`, which must not exist yet (EEXIST), for writing. Where the system
  // can, the file is removed when it is closed, or when the program ends in any way, until
  // KeepOnClose (Windows: delete on close).
  virtual int CreateNew(const std::string& path, FileHandle& handle);
  // A file from CreateNew stays when it is closed, from now on.
  virtual int KeepOnClose(FileHandle handle);
  // One write: `written` gets its count (0 on failure).
  virtual int Write(FileHandle handle, const void* data, std::size_t size, std::size_t& written);
  // Gives the file the owner, group and mode of the file it replaces, as far as this process
  // may: the owner may fail where the group still succeeds. The mode's failure is returned.
  virtual int KeepOwnership(FileHandle handle, const FileOwnership& ownership);
  // The file's data on the disk (fsync, FlushFileBuffers).
  virtual int Flush(FileHandle handle);
  // The handle is gone afterwards even when an error is returned.
  virtual int Close(FileHandle handle);
  // Puts the closed file `from` in the place of `to`, in one step: `to` is either the old file
  // or the new one, never missing. `existing`: `to` exists and is replaced.
  virtual int Replace(const std::string& from, const std::string& to, bool existing);
  // The directory's entries on the disk, so that a rename in it survives a power loss. EINVAL
  // where the file system cannot.
  virtual int SyncDirectory(const std::string& directory);
  virtual int Remove(const std::string& path);

  // Opens `path` for reading. `wait_for_writer`: a FIFO may wait in the open for a writer;
  // otherwise the open never waits.
  virtual int OpenForReading(const std::string& path, bool wait_for_writer, FileHandle& handle);
  // Whether the open file is a regular file, and then its length.
  virtual int Measure(FileHandle handle, bool& regular, std::uint64_t& length);
  // A shared lock on the whole file, without waiting: EWOULDBLOCK while another program holds
  // it locked for writing.
  virtual int LockShared(FileHandle handle);
  // One read from where the file stands (`got` 0 at its end), or from `offset` without moving.
  virtual int Read(FileHandle handle, void* data, std::size_t size, std::size_t& got);
  virtual int ReadAt(FileHandle handle, std::uint64_t offset, void* data, std::size_t size,
                     std::size_t& got);

  // True when `handle` is a terminal (a console): it would wait for typing, or be garbled.
  virtual bool IsTerminal(FileHandle handle);
  // `size` random bytes for a file name; never fails (a weaker source stands in early in boot).
  virtual void RandomBytes(std::uint8_t* data, std::size_t size);
};

// The real calls.
FileCalls& SystemFileCalls();

// The words for an error number of the calls above: "No such file or directory".
std::string ErrorText(int error);

// This system's way of writing paths.
PathStyle SystemPathStyle();

// The path of the running executable; empty when the system does not say.
std::string ExecutablePath();

// The program's arguments after its name, as UTF-8 (Windows passes them as UTF-16).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The standard stream's handle as it is now.
FileHandle StandardHandle(StandardStream which);

// The standard stream's handle, and whether it was closed when the program started: then it
// is opened on the null device now, so that nothing the program opens later can become it.
// Every standard stream is put in binary mode: images are bytes, not text.
FileHandle TakeStandardStream(StandardStream which, bool& was_closed);

// The handle under a C stream (stderr, for its terminal check).
FileHandle HandleOf(std::FILE* stream);

}  // namespace files
