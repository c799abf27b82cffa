#include "port/os_calls.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "port/in_out_registers.h"
#include "port/port_io.h"

namespace port {
namespace {

int ErrnoOf(int result) {
  return result < 0 ? errno : 0;
}

class SystemCalls final : public OsCalls {
 public:
  int OpenReadWrite(const std::string& path, int& fd) override {
    // Close-on-exec: a child process must not inherit the claimed port.
    const int opened = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (opened < 0) return errno;
    fd = opened;
    return 0;
  }
  int LockExclusive(int fd) override { return ErrnoOf(::flock(fd, LOCK_EX | LOCK_NB)); }
  int ClaimPort(int fd) override { return ErrnoOf(::ioctl(fd, PPCLAIM)); }
  int ReleasePort(int fd) override { return ErrnoOf(::ioctl(fd, PPRELEASE)); }
  int CloseFd(int fd) override { return ErrnoOf(::close(fd)); }
  int Ioperm(std::uint16_t from, std::uint16_t count, bool turn_on) override {
#if ZELVOK_HAS_PORT_IO
    return ErrnoOf(::ioperm(from, count, turn_on ? 1 : 0));
#else
    (void)from;
    (void)count;
    (void)turn_on;
    return ENOSYS;
#endif
  }
  int Iopl(int level) override {
#if ZELVOK_HAS_PORT_IO
    return ErrnoOf(::iopl(level));
#else
    (void)level;
    return ENOSYS;
#endif
  }
  int ReadTextFile(const std::string& path, std::string& text) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    std::array<char, kTextFileLimit> buffer{};
    std::size_t length = 0;
    int error = 0;
    while (length < buffer.size()) {
      const ssize_t n = ::read(fd, buffer.data() + length, buffer.size() - length);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      length += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (error != 0) return error;
    text.assign(buffer.data(), length);
    return 0;
  }
  std::unique_ptr<PortRegisters> MakeDirectRegisters(std::uint16_t data,
                                                     std::uint16_t status) override {
    return std::make_unique<InOutRegisters>(data, status);
  }
};

}  // namespace

OsCalls& SystemOsCalls() {
  static SystemCalls calls;
  return calls;
}

}  // namespace port
