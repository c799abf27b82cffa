// I/O permission for one register block of a port, by the narrowest means that reaches it:
// ioperm for exactly those ports, and iopl(3), which opens every port, only where ioperm cannot
// reach (kernels before 2.6.8 grant ioperm below kIopermReach alone; later ones any port).
#pragma once

#include <cstdint>
#include <string>

#include "port/os_calls.h"

namespace port {

constexpr std::uint16_t kRegistersPerBlock = 3;  // data, status and control register
// The ports ioperm can grant on every kernel: those below this address.
constexpr std::uint16_t kIopermReach = 0x400;
constexpr int kIoplAllPorts = 3;  // the I/O privilege level at which every port may be used
constexpr int kIoplNone = 0;      // a process's own level: only what ioperm granted

class IoPermission {
 public:
  explicit IoPermission(LinuxCalls& os) : os_(os) {}
  ~IoPermission() { Drop(); }  // gives back what is still held
  IoPermission(const IoPermission&) = delete;
  IoPermission& operator=(const IoPermission&) = delete;

  // Asks for from..from+count-1 for this thread: ioperm, then, when ioperm answers EINVAL for
  // a range above kIopermReach, iopl(3). Returns 0 when granted; otherwise the errno of the
  // last refusal, nothing is held and `refused` says what was asked and the system's error
  // text ("ioperm on 0x378-0x37A refused: ..."). iopl is one level per thread, not counted:
  // giving it back takes it from every port.
  int Grant(std::uint16_t from, std::uint16_t count, std::string& refused);

  // Gives back what Grant obtained (ioperm off, or iopl 0). False when the system refused;
  // nothing is held afterwards either way. Nothing held is true.
  bool Drop();

  bool Held() const { return means_ != Means::kNone; }
  // "ioperm" or "iopl 3" while held; empty otherwise.
  std::string MeansText() const;

 private:
  enum class Means { kNone, kIoperm, kIopl };

  LinuxCalls& os_;
  Means means_ = Means::kNone;
  std::uint16_t from_ = 0;
  std::uint16_t count_ = 0;
};

}  // namespace port
