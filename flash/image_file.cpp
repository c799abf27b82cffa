#include "flash/image_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace flash {
namespace {

constexpr mode_t kNewFileMode = 0666;  // as a plain create gives, before the umask
constexpr mode_t kPermissionBits = 07777;
constexpr int kTemporaryNameTries = 16;               // names taken by other runs are skipped
constexpr uid_t kKeepOwner = static_cast<uid_t>(-1);  // fchown: leave the owner as it is
inline constexpr const char* kNameChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameCharCount = 62;
constexpr unsigned kGoldenRatio32 = 2654435761U;  // spreads a small seed over all 32 bits
// An unnamed file is given a name through its descriptor's entry here: linkat with
// AT_EMPTY_PATH would need a capability, this needs none.
inline constexpr const char* kOwnDescriptors = "/proc/self/fd/";

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A random name part; the O_EXCL create or the link decides whether it is free.
std::string RandomPart() {
  std::array<unsigned char, kTemporaryRandomChars> bytes{};
  if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    // No entropy yet (early boot): the pid and a counter still make clashes rare.
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(::getpid()) * kGoldenRatio32 + ++counter;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(seed >> i);
  }
  std::string part;
  for (unsigned char b : bytes) part += kNameChars[b % kNameCharCount];
  return part;
}

// The errors with which a kernel or file system says it has no unnamed files: the named
// temporary is then the way.
bool NoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

bool IsDumpStream(const std::string& path) {
  struct stat seen {};
  return ::stat(path.c_str(), &seen) == 0 && (S_ISCHR(seen.st_mode) || S_ISFIFO(seen.st_mode));
}

int OpenDumpStream(const std::string& path, std::string& error, FileCalls& calls) {
  int fd = -1;
  if (const int failed = calls.Open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0, fd)) {
    error = failed == ENXIO ? "no program reads from this pipe" : std::strerror(failed);
    return -1;
  }
  // The writes themselves may wait for a slow reader.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = std::strerror(errno);
    calls.Close(fd);
    return -1;
  }
  return fd;
}

DumpFile::~DumpFile() {
  RemoveTemporary();
}

bool DumpFile::Fail(int error) {
  return Fail(std::strerror(error));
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
  if (fd_ >= 0 && owns_fd_) calls_.Close(fd_);
  fd_ = -1;
  owns_fd_ = true;
  stream_ = false;
  unnamed_ = false;
  if (!temporary_.empty()) {
    calls_.Unlink(temporary_);
    NameTemporary({});
  }
}

bool DumpFile::PrepareDescriptor(int fd) {
  RemoveTemporary();
  error_.clear();
  // A flash image is binary: on a terminal it would only garble the screen.
  if (::isatty(fd) == 1) return Fail("it is a terminal: redirect it to a file or a pipe");
  fd_ = fd;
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

bool DumpFile::Inspect(const std::string& path, bool& stream) {
  stream = false;
  replaces_ = false;
  if (path.empty()) return Fail(ENOENT);
  // A device or a pipe (/dev/null, a process substitution's /dev/fd/63) takes the dump as it
  // comes, opened by the name given: a pipe's name resolves to no path. It is not replaced,
  // and nothing goes to it before the whole image was read.
  if (IsDumpStream(path)) {
    stream = true;
    return true;
  }
  destination_ = path;
  struct stat seen {};
  if (::lstat(path.c_str(), &seen) == 0) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return Fail(errno);
    if (::stat(resolved, &seen) != 0) return Fail(errno);
    if (!S_ISREG(seen.st_mode)) return Fail("not a regular file, character device or pipe");
    // The rename needs only the directory's permission; the file's own must hold too.
    if (::faccessat(AT_FDCWD, resolved, W_OK, AT_EACCESS) != 0) return Fail(errno);
    destination_ = resolved;
    replaces_ = true;
    old_mode_ = seen.st_mode & kPermissionBits;
    old_owner_ = seen.st_uid;
    old_group_ = seen.st_gid;
  } else if (errno != ENOENT) {
    return Fail(errno);
  }
  directory_ = DirectoryOf(destination_);
  return true;
}

bool DumpFile::CheckDirectory() {
  // A new file needs a directory it may create files in, and so does the temporary file.
  struct stat seen {};
  if (::stat(directory_.c_str(), &seen) != 0) return Fail(errno);
  if (!S_ISDIR(seen.st_mode)) return Fail(ENOTDIR);
  if (::faccessat(AT_FDCWD, directory_.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return Fail(errno);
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
  int fd = -1;
  const int error = calls_.Open(directory_, O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode, fd);
  if (error != 0) return NoUnnamedFiles(error) ? false : Fail(error);
  // Without /proc the file could never be given its name: take a named one instead.
  const std::string self = kOwnDescriptors + std::to_string(fd);
  if (::access(self.c_str(), F_OK) != 0) {
    calls_.Close(fd);
    return false;
  }
  fd_ = fd;
  unnamed_ = true;
  return true;
}

bool DumpFile::CreateNamed() {
  const std::string stem = directory_ == "/" ? "/" : directory_ + "/";
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    const std::string name = stem + kTemporaryPrefix + RandomPart();
    const int error = calls_.Open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode, fd_);
    if (error == 0) {
      NameTemporary(name);
      return true;
    }
    fd_ = -1;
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
    if (fd_ < 0) return Fail(why.c_str());
    stream_ = true;
    return true;
  }
  if (CreateUnnamed()) return true;
  if (!error_.empty()) return false;
  return CreateNamed();
}

bool DumpFile::LinkUnnamed() {
  const std::string self = kOwnDescriptors + std::to_string(fd_);
  const std::string stem = directory_ == "/" ? "/" : directory_ + "/";
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    const std::string name = stem + kTemporaryPrefix + RandomPart();
    const int error = calls_.Link(self, name);
    if (error == 0) {
      unnamed_ = false;
      NameTemporary(name);
      return true;
    }
    if (error != EEXIST) return Fail(error);
  }
  return Fail(EEXIST);
}

bool DumpFile::Commit(const std::uint8_t* data, std::size_t size) {
  if (stream_) {
    if (!WriteAll(data, size)) return false;
    const int closed = owns_fd_ ? calls_.Close(fd_) : 0;
    fd_ = -1;
    stream_ = false;
    owns_fd_ = true;
    return closed == 0 || Fail(closed);
  }
  if (fd_ < 0) return Fail(EBADF);
  if (!WriteAll(data, size)) return false;
  if (replaces_) {
    // Owner first: a change of owner clears set-id bits that the mode then puts back. Where
    // this process may not give the file away (not root), it still keeps the group if it can.
    if (calls_.Fchown(fd_, old_owner_, old_group_) != 0) calls_.Fchown(fd_, kKeepOwner, old_group_);
    if (const int error = calls_.Fchmod(fd_, old_mode_)) return Fail(error);
  }
  // The data reaches the disk before the name does: a crash leaves the old file or the new.
  if (const int error = calls_.Fsync(fd_)) return Fail(error);
  // Only now, complete and on the disk, does the unnamed file get a name, and only for as
  // long as the rename takes.
  if (unnamed_ && !LinkUnnamed()) return false;
  const int closed = calls_.Close(fd_);
  fd_ = -1;
  if (closed != 0) return Fail(closed);
  if (const int error = calls_.Rename(temporary_, destination_)) return Fail(error);
  // Renamed: the name is the user's file now, nothing to remove.
  NameTemporary({});
  return SyncDirectory();
}

bool DumpFile::SyncDirectory() {
  int fd = -1;
  int error = calls_.Open(directory_, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd);
  if (error == 0) {
    error = calls_.Fsync(fd);
    calls_.Close(fd);
  }
  // Some file systems cannot sync a directory; the rename is then as durable as they make it.
  if (error != 0 && error != EINVAL) return Fail(error);
  return true;
}

}  // namespace flash
