#include "port/direct_io_driver.h"

#include <algorithm>
#include <cerrno>

#include "port/failure_reason.h"
#include "port/port_io.h"

namespace port {
namespace {

const char* RemedyFor(int error) {
  switch (error) {
    case EINVAL:
      return "these ports are beyond what ioperm can grant";
    case ENOSYS:
    case EIO:
      return "this kernel or processor offers no direct port I/O (ioperm)";
    default:  // EPERM above all: the privilege is missing
      return "permission missing: direct I/O needs root or CAP_SYS_RAWIO";
  }
}

}  // namespace

DirectIoDriver::~DirectIoDriver() {
  Close();
}

bool DirectIoDriver::Grant(Range range, std::string& why) {
  if (const int error = os_.Ioperm(range.from, range.count, true); error != 0) {
    why = FailureReason("cannot get direct I/O to ports " + PortRangeHex(range.from, range.count),
                        error, RemedyFor(error));
    return false;
  }
  granted_[granted_count_++] = range;
  return true;
}

bool DirectIoDriver::Open(std::uint16_t first, std::uint16_t second, std::string& why) {
  Close();
  if (!Grant({first, kRegistersPerBlock}, why)) return false;
  const unsigned second_end = std::min<unsigned>(second + kRegistersPerBlock, kIopermReach);
  if (second < second_end &&
      !Grant({second, static_cast<std::uint16_t>(second_end - second)}, why)) {
    Close();
    return false;
  }
  return true;
}

bool DirectIoDriver::Close() {
  bool dropped_all = true;
  while (granted_count_ > 0) {
    const Range range = granted_[--granted_count_];
    dropped_all = os_.Ioperm(range.from, range.count, false) == 0 && dropped_all;
  }
  return dropped_all;
}

std::string DirectIoDriver::Describe() const {
  if (granted_count_ == 0) return {};
  return "direct I/O (inb/outb) on " + PortRangeHex(granted_[0].from, granted_[0].count) +
         ", port not claimed through ppdev";
}

void DirectIoDriver::Out(std::uint16_t port, std::uint8_t value) {
#if ZELVOK_HAS_PORT_IO
  outb(value, port);
#else
  (void)port;
  (void)value;
#endif
}

std::uint8_t DirectIoDriver::In(std::uint16_t port) {
#if ZELVOK_HAS_PORT_IO
  return inb(port);
#else
  (void)port;
  return 0;
#endif
}

}  // namespace port
