// The file calls of a POSIX system (Linux): descriptors, and the kernel's unnamed files.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/file_calls.h"

namespace files {
namespace {

constexpr mode_t kNewFileMode = 0666;  // as a plain create gives, before the umask
constexpr mode_t kPermissionBits = 07777;
constexpr uid_t kKeepOwner = static_cast<uid_t>(-1);  // fchown: leave the owner as it is
constexpr unsigned kGoldenRatio32 = 2654435761U;      // spreads a small seed over all 32 bits
// An unnamed file is given a name through its descriptor's entry here: linkat with
// AT_EMPTY_PATH would need a capability, this needs none.
inline constexpr const char* kOwnDescriptors = "/proc/self/fd/";
inline constexpr const char* kOwnExecutable = "/proc/self/exe";
inline constexpr const char* kNullDevice = "/dev/null";
constexpr std::size_t kPathRoom = 4096;  // PATH_MAX on Linux

int ErrnoOf(int result) {
  return result < 0 ? errno : 0;
}

int Fd(FileHandle handle) {
  return static_cast<int>(handle);
}

PathKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::kRegular;
  if (S_ISDIR(mode)) return PathKind::kDirectory;
  if (S_ISCHR(mode) || S_ISFIFO(mode)) return PathKind::kStream;
  return PathKind::kOther;
}

// The kernel's own file systems, by the magic number statfs gives: procfs and sysfs, and
// those the kernel mounts inside /proc and /sys.
struct KernelFileSystemEntry {
  std::uint32_t magic;  // f_type's 32 bits
  const char* name;
};
constexpr KernelFileSystemEntry kKernelFileSystems[] = {
    {PROC_SUPER_MAGIC, "procfs"},
    {SYSFS_MAGIC, "sysfs"},
    {DEBUGFS_MAGIC, "debugfs"},
    {TRACEFS_MAGIC, "tracefs"},
    {SECURITYFS_MAGIC, "securityfs"},
    {SELINUX_MAGIC, "selinuxfs"},
    {CGROUP_SUPER_MAGIC, "cgroup"},
    {CGROUP2_SUPER_MAGIC, "cgroup2"},
    {EFIVARFS_MAGIC, "efivarfs"},
    {PSTOREFS_MAGIC, "pstore"},
    {BPF_FS_MAGIC, "bpf"},
    {BINFMTFS_MAGIC, "binfmt_misc"},
};

int Opened(int fd, FileHandle& handle) {
  if (fd < 0) return errno;
  handle = fd;
  return 0;
}

}  // namespace

int FileCalls::Status(const std::string& path, PathStatus& status) {
  struct stat seen {};
  if (::stat(path.c_str(), &seen) != 0) return errno;
  status.kind = KindOf(seen.st_mode);
  status.ownership = {static_cast<std::uint32_t>(seen.st_mode & kPermissionBits),
                      static_cast<std::uint32_t>(seen.st_uid),
                      static_cast<std::uint32_t>(seen.st_gid)};
  return 0;
}

int FileCalls::Exists(const std::string& path) {
  struct stat seen {};
  return ErrnoOf(::lstat(path.c_str(), &seen));
}

int FileCalls::Resolve(const std::string& path, std::string& resolved) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return errno;
  resolved = buffer;
  return 0;
}

int FileCalls::MayAccess(const std::string& path, Access access) {
  const int mode = access == Access::kWriteFile ? W_OK : W_OK | X_OK;
  return ErrnoOf(::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS));
}

int FileCalls::KernelFileSystem(const std::string& path, std::string& name) {
  struct statfs seen {};
  if (::statfs(path.c_str(), &seen) != 0) return errno;
  name.clear();
  for (const KernelFileSystemEntry& entry : kKernelFileSystems)
    if (static_cast<std::uint32_t>(seen.f_type) == entry.magic) name = entry.name;
  return 0;
}

int FileCalls::OpenStream(const std::string& path, FileHandle& handle) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  // The writes themselves may wait for a slow reader.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  handle = fd;
  return 0;
}

int FileCalls::CreateUnnamed(const std::string& directory, FileHandle& handle) {
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return errno;
  // Without /proc the file could never be given its name: as good as no unnamed files.
  const std::string self = kOwnDescriptors + std::to_string(fd);
  if (::access(self.c_str(), F_OK) != 0) {
    ::close(fd);
    return EOPNOTSUPP;
  }
  handle = fd;
  return 0;
}

int FileCalls::NameUnnamed(FileHandle handle, const std::string& name) {
  const std::string self = kOwnDescriptors + std::to_string(Fd(handle));
  return ErrnoOf(::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW));
}

int FileCalls::CreateNew(const std::string& path, FileHandle& handle) {
  return Opened(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode),
                handle);
}

int FileCalls::KeepOnClose(FileHandle /*handle*/) {
  return 0;  // a named file stays until it is unlinked
}

int FileCalls::Write(FileHandle handle, const void* data, std::size_t size, std::size_t& written) {
  written = 0;
  const ssize_t n = ::write(Fd(handle), data, size);
  if (n < 0) return errno;
  written = static_cast<std::size_t>(n);
  return 0;
}

int FileCalls::KeepOwnership(FileHandle handle, const FileOwnership& ownership) {
  // Owner first: a change of owner clears set-id bits that the mode then puts back. Where this
  // process may not give the file away (not root), it still keeps the group if it can.
  const auto owner = static_cast<uid_t>(ownership.owner);
  const auto group = static_cast<gid_t>(ownership.group);
  if (::fchown(Fd(handle), owner, group) != 0) ::fchown(Fd(handle), kKeepOwner, group);
  return ErrnoOf(::fchmod(Fd(handle), static_cast<mode_t>(ownership.mode)));
}

int FileCalls::Flush(FileHandle handle) {
  return ErrnoOf(::fsync(Fd(handle)));
}

int FileCalls::Close(FileHandle handle) {
  return ErrnoOf(::close(Fd(handle)));
}

int FileCalls::Replace(const std::string& from, const std::string& to, bool /*existing*/) {
  return ErrnoOf(std::rename(from.c_str(), to.c_str()));
}

int FileCalls::SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ErrnoOf(::fsync(fd));
  ::close(fd);
  return error;
}

int FileCalls::Remove(const std::string& path) {
  return ErrnoOf(::unlink(path.c_str()));
}

int FileCalls::OpenForReading(const std::string& path, bool wait_for_writer, FileHandle& handle) {
  const int flags = O_RDONLY | O_CLOEXEC | (wait_for_writer ? 0 : O_NONBLOCK);
  return Opened(::open(path.c_str(), flags), handle);
}

int FileCalls::Measure(FileHandle handle, bool& regular, std::uint64_t& length) {
  struct stat seen {};
  regular = ::fstat(Fd(handle), &seen) == 0 && S_ISREG(seen.st_mode);
  if (!regular) return 0;
  const off_t end = ::lseek(Fd(handle), 0, SEEK_END);
  if (end < 0 || ::lseek(Fd(handle), 0, SEEK_SET) != 0) return errno;
  length = static_cast<std::uint64_t>(end);
  return 0;
}

int FileCalls::LockShared(FileHandle handle) {
  return ErrnoOf(::flock(Fd(handle), LOCK_SH | LOCK_NB));
}

int FileCalls::Read(FileHandle handle, void* data, std::size_t size, std::size_t& got) {
  got = 0;
  const ssize_t n = ::read(Fd(handle), data, size);
  if (n < 0) return errno;
  got = static_cast<std::size_t>(n);
  return 0;
}

int FileCalls::ReadAt(FileHandle handle, std::uint64_t offset, void* data, std::size_t size,
                      std::size_t& got) {
  got = 0;
  const ssize_t n = ::pread(Fd(handle), data, size, static_cast<off_t>(offset));
  if (n < 0) return errno;
  got = static_cast<std::size_t>(n);
  return 0;
}

bool FileCalls::IsTerminal(FileHandle handle) {
  return ::isatty(Fd(handle)) == 1;
}

void FileCalls::RandomBytes(std::uint8_t* data, std::size_t size) {
  if (::getrandom(data, size, 0) == static_cast<ssize_t>(size)) return;
  // No entropy yet (early boot): the pid and a counter still make clashes rare.
  static unsigned counter = 0;
  const unsigned seed = static_cast<unsigned>(::getpid()) * kGoldenRatio32 + ++counter;
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed >> i);
}

FileCalls& SystemFileCalls() {
  static FileCalls calls;
  return calls;
}

std::string ErrorText(int error) {
  return std::strerror(error);
}

PathStyle SystemPathStyle() {
  return PathStyle::kPosix;
}

std::string ExecutablePath() {
  std::array<char, kPathRoom> path{};
  const ssize_t n = ::readlink(kOwnExecutable, path.data(), path.size() - 1);
  if (n <= 0) return {};
  return std::string(path.data(), static_cast<std::size_t>(n));
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

FileHandle StandardHandle(StandardStream which) {
  return which == StandardStream::kInput    ? STDIN_FILENO
         : which == StandardStream::kOutput ? STDOUT_FILENO
                                            : STDERR_FILENO;
}

FileHandle TakeStandardStream(StandardStream which, bool& was_closed) {
  const int fd = static_cast<int>(StandardHandle(which));
  was_closed = false;
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return fd;
  // The lowest free descriptor is `fd` itself when those below it are open, as they are when
  // the streams are taken in order.
  const int opened = ::open(kNullDevice, O_RDWR);
  if (opened >= 0 && opened != fd) {
    ::dup2(opened, fd);
    ::close(opened);
  }
  was_closed = true;
  return fd;
}

FileHandle HandleOf(std::FILE* stream) {
  return ::fileno(stream);
}

}  // namespace files
