// The system calls with which port access is obtained and given back, behind one small seam so
// that every error path of the drivers can be driven by a fake. The per-clock register reads and
// writes do not go through here: they stay a single ioctl or I/O instruction. Only the object
// that carries the direct data path is made here, once per open, so that a fake can stand in
// for the instructions as well.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "port/port_registers.h"

namespace port {

// The most ReadTextFile returns: procfs values such as base-addr are a line of a few numbers.
constexpr std::size_t kTextFileLimit = 256;

// Each call returns 0 on success or the errno value of its failure; none throws.
class OsCalls {
 public:
  virtual ~OsCalls() = default;

  // open(path, O_RDWR). On success `fd` holds the new descriptor; on failure it is untouched.
  virtual int OpenReadWrite(const std::string& path, int& fd) = 0;

  // flock(fd, LOCK_EX | LOCK_NB): EWOULDBLOCK when another process holds the device, so a
  // second instance of the tool is told so instead of waiting in the claim.
  virtual int LockExclusive(int fd) = 0;

  // ioctl(fd, PPCLAIM): takes the parallel port of a ppdev descriptor for this process. The
  // kernel waits while another device holds the port; the wait is given up after `limit`
  // (ETIMEDOUT). A signal that arrives meanwhile ends it too: EINTR, never restarted.
  virtual int ClaimPort(int fd, std::chrono::milliseconds limit) = 0;

  // ioctl(fd, PPRELEASE): gives a claimed parallel port back to the kernel.
  virtual int ReleasePort(int fd) = 0;

  // close(fd). The descriptor is gone afterwards even when an error is returned.
  virtual int CloseFd(int fd) = 0;

  // stat(path): 0 when something exists there, ENOENT when nothing does.
  virtual int Exists(const std::string& path) = 0;

  // ioperm(from, count, turn_on) for the calling thread.
  virtual int Ioperm(std::uint16_t from, std::uint16_t count, bool turn_on) = 0;

  // iopl(level) for the calling thread: 3 reaches every port, 0 none beyond ioperm's grants.
  virtual int Iopl(int level) = 0;

  // The first kTextFileLimit bytes of a small text file such as a procfs value. On failure
  // `text` is untouched.
  virtual int ReadTextFile(const std::string& path, std::string& text) = 0;

  // The direct data path on the registers `data` and `status`: its Out and In are one out and
  // one in instruction. Never null. Use it only while both registers are granted.
  virtual std::unique_ptr<PortRegisters> MakeDirectRegisters(std::uint16_t data,
                                                             std::uint16_t status) = 0;
};

// The real system calls of this machine. On a processor without port I/O instructions, Ioperm
// and Iopl return ENOSYS.
OsCalls& SystemOsCalls();

}  // namespace port
