// The system calls with which port access is obtained and given back, behind one small seam so
// that every error path of the drivers can be driven by a fake. The per-clock register reads and
// writes do not go through here: they stay a single ioctl, I/O instruction or call into a
// port-I/O DLL. Only the objects that carry the data paths (ppdev's ioctls, the direct
// instructions) are made here, once per open, so that a fake can stand in for them as well. One
// file per system implements it (os_calls_posix.cpp, os_calls_windows.cpp) and is the only place of
// this layer that names a system; a call the system does not have answers ENOSYS.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "port/port_registers.h"

namespace port {

// The most ReadTextFile returns: procfs values such as base-addr are a line of a few numbers.
constexpr std::size_t kTextFileLimit = 256;

// A module or a named lock of the system, as the calls below hand it out.
using SystemHandle = std::intptr_t;

// Each call returns 0 on success or the errno value of its failure (the Windows calls: the
// system's own error code); none throws. Every call's default is the answer of a system that
// does not have it: ENOSYS, nothing found, nothing done. Each system's drivers take only the
// half of their system.

// Linux's: ppdev, I/O permission and procfs.
class LinuxCalls {
 public:
  virtual ~LinuxCalls() = default;

  // open(path, O_RDWR). On success `fd` holds the new descriptor; on failure it is untouched.
  virtual int OpenReadWrite(const std::string& path, int& fd);

  // flock(fd, LOCK_EX | LOCK_NB): EWOULDBLOCK when another process holds the device, so a
  // second instance of the tool is told so instead of waiting in the claim.
  virtual int LockExclusive(int fd);

  // ioctl(fd, PPCLAIM): takes the parallel port of a ppdev descriptor for this process. The
  // kernel waits while another device holds the port; the wait is given up after `limit`
  // (ETIMEDOUT). A signal that arrives meanwhile ends it too: EINTR, never restarted.
  virtual int ClaimPort(int fd, std::chrono::milliseconds limit);

  // ioctl(fd, PPRELEASE): gives a claimed parallel port back to the kernel.
  virtual int ReleasePort(int fd);

  // close(fd). The descriptor is gone afterwards even when an error is returned.
  virtual int CloseFd(int fd);

  // stat(path): 0 when something exists there, ENOENT when nothing does.
  virtual int Exists(const std::string& path);

  // ioperm(from, count, turn_on) for the calling thread.
  virtual int Ioperm(std::uint16_t from, std::uint16_t count, bool turn_on);

  // iopl(level) for the calling thread: 3 reaches every port, 0 none beyond ioperm's grants.
  virtual int Iopl(int level);

  // The ppdev data path of the claimed descriptor `fd`: its Out is one PPWDATA ioctl, its In
  // one PPRSTATUS ioctl. Never null. Use it only while the port is claimed.
  virtual std::unique_ptr<PortRegisters> MakePpdevRegisters(int fd);

  // The first kTextFileLimit bytes of a small text file such as a procfs value. On failure
  // `text` is untouched.
  virtual int ReadTextFile(const std::string& path, std::string& text);

  // The direct data path on the registers `data` and `status`: its Out and In are one out and
  // one in instruction. Never null. Use it only while both registers are granted.
  virtual std::unique_ptr<PortRegisters> MakeDirectRegisters(std::uint16_t data,
                                                             std::uint16_t status);
};

// Windows': the port-I/O DLL the user installed, the port's resources, the instance lock.
class WindowsCalls {
 public:
  virtual ~WindowsCalls() = default;

  // Where the port-I/O DLLs are looked for, in order, each with its trailing separator: the
  // executable's directory, then the system directory. No other place: a DLL in the working
  // directory or on PATH would run as part of the program with its privileges.
  virtual std::vector<std::string> ModuleDirectories();
  // Loads the DLL at the full `path` (LoadLibraryW). 0, or the system's error code.
  virtual int OpenModule(const std::string& path, SystemHandle& module);
  // The address of the export `name` of `module` (GetProcAddress); null when it has none.
  virtual void* FindExport(SystemHandle module, const char* name);
  virtual void CloseModule(SystemHandle module);
  // Takes the lock `name` for this process (a named mutex) until UnlockName or the end of the
  // process. EBUSY when another process holds it.
  virtual int LockName(const std::string& name, SystemHandle& lock);
  virtual void UnlockName(SystemHandle lock);
  // The first I/O range's start of the device that the system's Ports class names `port_name`
  // ("LPT1"); nothing when there is no such device or it has no I/O range.
  virtual std::optional<std::uint16_t> PortResourceBase(const char* port_name);
  // 0 when a file is at the full `path` (a DLL beside the program), ENOENT when none is.
  virtual int ModuleExists(const std::string& path);
};

// Both halves, as the port layer's start-up and the port listing are handed them: on each
// system only its own half does anything.
class OsCalls : public LinuxCalls, public WindowsCalls {};

// The OS family text of this system (lpt_port.h: kOsFamilyNt on the NT family, kOsFamilyLinux
// on Linux); empty for any other.
std::string SystemOsFamily();

// The real system calls of this machine. On a processor without port I/O instructions, Ioperm
// and Iopl return ENOSYS.
OsCalls& SystemOsCalls();

}  // namespace port
