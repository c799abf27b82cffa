#include "files/dump_file.h"

#include <array>
#include <cerrno>

#include "files/path_rules.h"

namespace files {
namespace {

constexpr int kTemporaryNameTries = 16;  // names taken by other runs are skipped
inline constexpr const char* kNameChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameCharCount = 62;
// A random name part; the exclusive create or the link decides whether it is free.
std::string RandomPart(FileCalls& calls) {
  std::array<std::uint8_t, kTemporaryRandomChars> bytes{};
  calls.RandomBytes(bytes.data(), bytes.size());
  std::string part;
  for (std::uint8_t b : bytes) part += kNameChars[b % kNameCharCount];
  return part;
}

// The errors with which a kernel or file system says it has no unnamed files: the named
// temporary is then the way.
bool NoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

bool IsDumpStream(const std::string& path, FileCalls& calls) {
  PathStatus seen;
  return calls.Status(path, seen) == 0 && seen.kind == PathKind::kStream;
}

std::string DumpDestination(const std::string& path, FileCalls& calls) {
  std::string resolved;
  if (calls.Resolve(path, resolved) == 0) return resolved;
  const PathStyle style = SystemPathStyle();
  std::string directory;
  if (calls.Resolve(DirectoryOf(path, style), directory) != 0) return path;
  return InDirectory(directory, LeafOf(path, style), style);
}

FileHandle OpenDumpStream(const std::string& path, std::string& error, FileCalls& calls) {
  FileHandle handle = kNoFile;
  if (const int failed = calls.OpenStream(path, handle)) {
    error = failed == ENXIO ? "no program reads from this pipe" : ErrorText(failed);
    return kNoFile;
  }
  return handle;
}

DumpFile::~DumpFile() {
  RemoveTemporary();
}

bool DumpFile::Fail(int error) {
  return Fail(ErrorText(error).c_str());
}

bool DumpFile::Fail(const char* reason) {
  error_ = reason;
  RemoveTemporary();
  return false;
}

void DumpFile::NameTemporary(std::string name) {
  temporary_ = std::move(name);
  if (watcher_) watcher_(temporary_);
}

void DumpFile::RemoveTemporary() {
  // Closing an unnamed file is all it takes to remove it.
  if (fd_ != kNoFile && owns_fd_) calls_.Close(fd_);
  fd_ = kNoFile;
  owns_fd_ = true;
  stream_ = false;
  unnamed_ = false;
  if (!temporary_.empty()) {
    calls_.Remove(temporary_);
    NameTemporary({});
  }
}

bool DumpFile::PrepareStream(FileHandle handle) {
  RemoveTemporary();
  error_.clear();
  // A flash image is binary: on a terminal it would only garble the screen.
  if (calls_.IsTerminal(handle)) return Fail("it is a terminal: redirect it to a file or a pipe");
  fd_ = handle;
  owns_fd_ = false;
  stream_ = true;
  return true;
}

bool DumpFile::WriteAll(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    std::size_t written = 0;
    const int error = calls_.Write(fd_, data, size, written);
    if (error == EINTR) continue;
    if (error != 0) return Fail(error);
    if (written == 0) return Fail(ENOSPC);
    data += written;
    size -= written;
  }
  return true;
}

bool DumpFile::OutsideKernelFiles(const std::string& path) {
  // A file of procfs or sysfs is the kernel's: "writing the dump" there would change a setting
  // or fail only once the board was read. A new name counts where its directory lies.
  std::string kernel;
  bool directory = false;
  int error = calls_.KernelFileSystem(path, kernel);
  if (error == ENOENT) {
    directory = true;
    error = calls_.KernelFileSystem(DirectoryOf(path, SystemPathStyle()), kernel);
  }
  // A path that cannot be looked at is refused by the checks after this one, with its reason.
  if (error != 0 || kernel.empty()) return true;
  const std::string what = directory ? "its directory lies in " : "it is a file of ";
  return Fail((what + kernel + ", the kernel's own files: a dump cannot be kept there").c_str());
}

bool DumpFile::Inspect(const std::string& path, bool& stream) {
  stream = false;
  replaces_ = false;
  if (path.empty()) return Fail(ENOENT);
  if (!OutsideKernelFiles(path)) return false;
  // A device or a pipe (/dev/null, a process substitution's /dev/fd/63) takes the dump as it
  // comes, opened by the name given: a pipe's name resolves to no path. It is not replaced:
  // its reader takes the blocks as they are proved.
  if (IsDumpStream(path, calls_)) {
    stream = true;
    return true;
  }
  destination_ = path;
  if (const int exists = calls_.Exists(path); exists == 0) {
    std::string resolved;
    if (const int error = calls_.Resolve(path, resolved)) return Fail(error);
    PathStatus seen;
    if (const int error = calls_.Status(resolved, seen)) return Fail(error);
    if (seen.kind != PathKind::kRegular)
      return Fail("not a regular file, character device or pipe");
    // The rename needs only the directory's permission; the file's own must hold too.
    if (const int error = calls_.MayAccess(resolved, Access::kWriteFile)) return Fail(error);
    destination_ = resolved;
    replaces_ = true;
    old_ownership_ = seen.ownership;
  } else if (exists != ENOENT) {
    return Fail(exists);
  }
  directory_ = DirectoryOf(destination_, SystemPathStyle());
  return true;
}

bool DumpFile::CheckDirectory() {
  // A new file needs a directory it may create files in, and so does the temporary file.
  PathStatus seen;
  if (const int error = calls_.Status(directory_, seen)) return Fail(error);
  if (seen.kind != PathKind::kDirectory) return Fail(ENOTDIR);
  if (const int error = calls_.MayAccess(directory_, Access::kCreateIn)) return Fail(error);
  return true;
}

bool DumpFile::Check(const std::string& path) {
  RemoveTemporary();
  error_.clear();
  bool stream = false;
  if (!Inspect(path, stream)) return false;
  return stream || CheckDirectory();
}

bool DumpFile::CreateUnnamed() {
  FileHandle handle = kNoFile;
  const int error = calls_.CreateUnnamed(directory_, handle);
  if (error != 0) return NoUnnamedFiles(error) ? false : Fail(error);
  fd_ = handle;
  unnamed_ = true;
  return true;
}

bool DumpFile::CreateNamed() {
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    const std::string name =
        InDirectory(directory_, kTemporaryPrefix + RandomPart(calls_), SystemPathStyle());
    const int error = calls_.CreateNew(name, fd_);
    if (error == 0) {
      NameTemporary(name);
      return true;
    }
    fd_ = kNoFile;
    if (error != EEXIST) return Fail(error);
  }
  return Fail(EEXIST);
}

bool DumpFile::Prepare(const std::string& path) {
  RemoveTemporary();
  error_.clear();
  bool stream = false;
  if (!Inspect(path, stream)) return false;
  if (stream) {
    std::string why;
    fd_ = OpenDumpStream(path, why, calls_);
    if (fd_ == kNoFile) return Fail(why.c_str());
    stream_ = true;
    return true;
  }
  if (CreateUnnamed()) return true;
  if (!error_.empty()) return false;
  return CreateNamed();
}

bool DumpFile::LinkUnnamed() {
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    const std::string name =
        InDirectory(directory_, kTemporaryPrefix + RandomPart(calls_), SystemPathStyle());
    const int error = calls_.NameUnnamed(fd_, name);
    if (error == 0) {
      unnamed_ = false;
      NameTemporary(name);
      return true;
    }
    if (error != EEXIST) return Fail(error);
  }
  return Fail(EEXIST);
}

bool DumpFile::WriteNext(const std::uint8_t* data, std::size_t size) {
  if (!stream_) return Fail(EBADF);
  return WriteAll(data, size);
}

bool DumpFile::Commit(const std::uint8_t* data, std::size_t size) {
  if (stream_) {
    if (!WriteAll(data, size)) return false;
    const int closed = owns_fd_ ? calls_.Close(fd_) : 0;
    fd_ = kNoFile;
    stream_ = false;
    owns_fd_ = true;
    return closed == 0 || Fail(closed);
  }
  if (fd_ == kNoFile) return Fail(EBADF);
  if (!WriteAll(data, size)) return false;
  if (replaces_) {
    if (const int error = calls_.KeepOwnership(fd_, old_ownership_)) return Fail(error);
  }
  // The data reaches the disk before the name does: a crash leaves the old file or the new.
  if (const int error = calls_.Flush(fd_)) return Fail(error);
  // Only now, complete and on the disk, does the unnamed file get a name, and only for as
  // long as the rename takes; a named one that would go with its close stays from now on.
  if (unnamed_ && !LinkUnnamed()) return false;
  if (const int error = calls_.KeepOnClose(fd_)) return Fail(error);
  const int closed = calls_.Close(fd_);
  fd_ = kNoFile;
  if (closed != 0) return Fail(closed);
  if (const int error = calls_.Replace(temporary_, destination_, replaces_)) return Fail(error);
  // Renamed: the name is the user's file now, nothing to remove.
  NameTemporary({});
  return SyncDirectory();
}

bool DumpFile::SyncDirectory() {
  const int error = calls_.SyncDirectory(directory_);
  // Some file systems cannot sync a directory; the rename is then as durable as they make it.
  if (error != 0 && error != EINVAL) return Fail(error);
  return true;
}

}  // namespace files
