// The port access calls of Linux: ppdev, ioperm and iopl, procfs.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>

#include "port/linux/claim_wait.h"
#include "port/linux/in_out_registers.h"
#include "port/linux/port_io.h"
#include "port/lpt_port.h"
#include "port/os_calls.h"

namespace port {
namespace {

int ErrnoOf(int result) {
  return result < 0 ? errno : 0;
}

// The claim's time limit is a one-shot timer that sends this signal to the claiming thread;
// its handler does nothing but note that it ran, and is in place only during the claim.
constexpr int kClaimTimerSignal = SIGALRM;
constexpr const char* kLinuxSysname = "Linux";  // uname's name of the Linux kernel
volatile sig_atomic_t g_claim_timer_ran = 0;

void OnClaimTimer(int) {
  g_claim_timer_ran = 1;
}

timespec TimespecOf(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(limit - seconds);
  return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

}  // namespace

// PPCLAIM sleeps in the kernel, interruptibly, for as long as another device holds the port,
// and ppdev answers an interruption with EINTR instead of restarting the call: a signal to
// this thread after `limit` ends the wait. Without SA_RESTART for the timer, so that nothing
// restarts it either.
int CallWithin(std::chrono::milliseconds limit, const std::function<int()>& call) {
  struct sigaction timer_action {};
  struct sigaction old_action {};
  timer_action.sa_handler = OnClaimTimer;
  sigemptyset(&timer_action.sa_mask);
  ::sigaction(kClaimTimerSignal, &timer_action, &old_action);
  sigset_t timer_only;
  sigset_t old_mask;
  sigemptyset(&timer_only);
  sigaddset(&timer_only, kClaimTimerSignal);
  ::pthread_sigmask(SIG_UNBLOCK, &timer_only, &old_mask);

  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = kClaimTimerSignal;
  event._sigev_un._tid = ::gettid();  // no sigev_notify_thread_id in this glibc
  timer_t timer{};
  const bool armed = ::timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
  g_claim_timer_ran = 0;
  if (armed) {
    itimerspec once{};
    once.it_value = TimespecOf(limit);
    ::timer_settime(timer, 0, &once, nullptr);
  }
  const int error = ErrnoOf(call());
  if (armed) ::timer_delete(timer);  // a signal it sent is delivered before this returns
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(kClaimTimerSignal, &old_action, nullptr);
  return error == EINTR && g_claim_timer_ran != 0 ? ETIMEDOUT : error;
}

namespace {

// One ioctl per access on the claimed descriptor: the kernel's parport driver does the rest.
class PpdevRegisters final : public PortRegisters {
 public:
  explicit PpdevRegisters(int fd) : fd_(fd) {}
  void Out(std::uint16_t /*port*/, std::uint8_t value) override {
    unsigned char byte = value;
    ::ioctl(fd_, PPWDATA, &byte);
  }
  std::uint8_t In(std::uint16_t /*port*/) override {
    unsigned char byte = 0;
    ::ioctl(fd_, PPRSTATUS, &byte);
    return byte;
  }

 private:
  int fd_;
};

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
  int ClaimPort(int fd, std::chrono::milliseconds limit) override {
    return CallWithin(limit, [fd] { return ::ioctl(fd, PPCLAIM); });
  }
  int ReleasePort(int fd) override { return ErrnoOf(::ioctl(fd, PPRELEASE)); }
  std::unique_ptr<PortRegisters> MakePpdevRegisters(int fd) override {
    return std::make_unique<PpdevRegisters>(fd);
  }
  int CloseFd(int fd) override { return ErrnoOf(::close(fd)); }
  int Exists(const std::string& path) override {
    struct stat status {};
    return ErrnoOf(::stat(path.c_str(), &status));
  }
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

std::string SystemOsFamily() {
  utsname name{};
  if (uname(&name) == 0 && std::strcmp(name.sysname, kLinuxSysname) == 0) return kOsFamilyLinux;
  return {};
}

OsCalls& SystemOsCalls() {
  static SystemCalls calls;
  return calls;
}

}  // namespace port
