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

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A random name part; the O_EXCL create decides whether it is free.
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

}  // namespace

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

void DumpFile::RemoveTemporary() {
  if (fd_ >= 0 && owns_fd_) calls_.Close(fd_);
  fd_ = -1;
  owns_fd_ = true;
  stream_ = false;
  if (!temporary_.empty()) calls_.Unlink(temporary_);
  temporary_.clear();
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

bool DumpFile::PrepareStream(const std::string& path) {
  // Not blocking: a pipe that no program reads would hold the open forever.
  if (const int error = calls_.Open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0, fd_))
    return Fail(error == ENXIO ? "no program reads from this pipe" : std::strerror(error));
  stream_ = true;
  // The writes themselves may wait for a slow reader.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(errno);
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

bool DumpFile::Prepare(const std::string& path) {
  RemoveTemporary();
  error_.clear();
  replaces_ = false;
  if (path.empty()) return Fail(ENOENT);

  struct stat seen {};
  // A device or a pipe (/dev/null, a process substitution's /dev/fd/63) takes the dump as it
  // comes, opened by the name given: a pipe's name resolves to no path. It is not replaced,
  // and nothing goes to it before the whole image was read.
  if (::stat(path.c_str(), &seen) == 0 && (S_ISCHR(seen.st_mode) || S_ISFIFO(seen.st_mode)))
    return PrepareStream(path);
  destination_ = path;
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

  const std::string stem = directory_ == "/" ? "/" : directory_ + "/";
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    const std::string name = stem + kTemporaryPrefix + RandomPart();
    const int error = calls_.Open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode, fd_);
    if (error == 0) {
      temporary_ = name;
      return true;
    }
    fd_ = -1;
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
  if (temporary_.empty()) return Fail(EBADF);
  if (!WriteAll(data, size)) return false;
  if (replaces_) {
    // Owner first: a change of owner clears set-id bits that the mode then puts back. Where
    // this process may not give the file away (not root), it still keeps the group if it can.
    if (calls_.Fchown(fd_, old_owner_, old_group_) != 0) calls_.Fchown(fd_, kKeepOwner, old_group_);
    if (const int error = calls_.Fchmod(fd_, old_mode_)) return Fail(error);
  }
  // The data reaches the disk before the name does: a crash leaves the old file or the new.
  if (const int error = calls_.Fsync(fd_)) return Fail(error);
  const int closed = calls_.Close(fd_);
  fd_ = -1;
  if (closed != 0) return Fail(closed);
  if (const int error = calls_.Rename(temporary_, destination_)) return Fail(error);
  temporary_.clear();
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
