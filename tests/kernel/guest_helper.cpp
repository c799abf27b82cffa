// The kernel test's helper inside the guest, built static so that it needs nothing there:
//   guest-helper hold claim|exclusive|lock DEVICE  holds the port as another program would,
//                                                 says "held" on stdout, waits for SIGTERM
//   guest-helper as UID rawio|plain COMMAND...     runs COMMAND as user UID (group UID, no
//                                                 others; 0 stays root), with CAP_SYS_RAWIO
//                                                 kept or not, and SIGINT and SIGQUIT as a
//                                                 terminal gives them (a script's background
//                                                 job starts with both ignored)
//   guest-helper mark BASE ID                      writes ID to the EPP data register at
//                                                 BASE + 4, which nothing else touches: the
//                                                 host splits QEMU's port trace at these marks
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/ppdev.h>
#include <sys/file.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kUsage = 2;
constexpr int kFailed = 1;
constexpr unsigned kEppDataOffset = 4;  // EPP data register: never used by an SPP cable

int Fail(const char* what) {
  std::fprintf(stderr, "guest-helper: %s: %s\n", what, std::strerror(errno));
  return kFailed;
}

volatile sig_atomic_t g_stop = 0;
void OnTerm(int) {
  g_stop = 1;
}

int Hold(const std::string& mode, const char* device) {
  const int fd = ::open(device, O_RDWR);
  if (fd < 0) return Fail("open");
  if (mode == "lock") {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Fail("flock");
  } else {
    if (mode == "exclusive" && ::ioctl(fd, PPEXCL) != 0) return Fail("PPEXCL");
    if (::ioctl(fd, PPCLAIM) != 0) return Fail("PPCLAIM");
  }
  struct sigaction action {};
  action.sa_handler = OnTerm;
  ::sigaction(SIGTERM, &action, nullptr);
  std::printf("held\n");
  std::fflush(stdout);
  while (g_stop == 0) ::pause();
  if (mode != "lock") ::ioctl(fd, PPRELEASE);
  ::close(fd);
  return 0;
}

// Keeps CAP_SYS_RAWIO across setuid and exec, as `setcap cap_sys_rawio+ep` on the program
// would give it to a user: kept through setuid, then permitted, inheritable and ambient.
bool KeepRawIo() {
  return ::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) == 0;
}

bool RaiseRawIoAfterSetuid() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  const unsigned bit = 1U << CAP_SYS_RAWIO;
  data[0].effective = data[0].permitted = data[0].inheritable = bit;
  if (::syscall(SYS_capset, &header, data) != 0) return false;
  return ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_SYS_RAWIO, 0, 0) == 0;
}

int As(const char* uid_text, const std::string& caps, char** command) {
  const uid_t uid = static_cast<uid_t>(std::strtoul(uid_text, nullptr, 10));
  const bool rawio = caps == "rawio";
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGQUIT, SIG_DFL);
  if (uid == 0) {
    ::execv(command[0], command);
    return Fail("exec");
  }
  if (rawio && !KeepRawIo()) return Fail("PR_SET_KEEPCAPS");
  if (::setgroups(0, nullptr) != 0) return Fail("setgroups");
  if (::setgid(uid) != 0) return Fail("setgid");
  if (::setuid(uid) != 0) return Fail("setuid");
  if (rawio && !RaiseRawIoAfterSetuid()) return Fail("CAP_SYS_RAWIO");
  ::execv(command[0], command);
  return Fail("exec");
}

int Mark(const char* base_text, const char* id_text) {
  const auto port =
      static_cast<unsigned short>(std::strtoul(base_text, nullptr, 0) + kEppDataOffset);
  const auto id = static_cast<unsigned char>(std::strtoul(id_text, nullptr, 0));
  if (::ioperm(port, 1, 1) != 0) return Fail("ioperm");
  outb(id, port);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "hold" && argc == 4) return Hold(argv[2], argv[3]);
  if (verb == "as" && argc >= 5) return As(argv[2], argv[3], argv + 4);
  if (verb == "mark" && argc == 4) return Mark(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: guest-helper hold claim|exclusive|lock DEVICE | as UID rawio|plain "
               "COMMAND... | mark BASE ID\n");
  return kUsage;
}
