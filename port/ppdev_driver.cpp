#include "port/ppdev_driver.h"

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "port/failure_reason.h"
#include "port/lpt_port.h"
#include "port/ppdev_trouble.h"

namespace port {
namespace {

constexpr int kNoFd = -1;

}  // namespace

const char* PpdevDeviceFor(std::uint16_t base) {
  switch (base) {
    case kLpt1Base:
      return kLpt1Device;
    case kLpt2Base:
      return kLpt2Device;
    default:
      return nullptr;
  }
}

PpdevDriver::~PpdevDriver() {
  Close();
}

bool PpdevDriver::Open(std::uint16_t first, std::uint16_t /*second*/, std::string& why) {
  Close();
  in_use_elsewhere_ = false;
  const char* device = PpdevDeviceFor(first);
  if (device == nullptr) {
    why = NoPpdevDeviceReason(first);
    return false;
  }
  int fd = kNoFd;
  if (const int error = os_.OpenReadWrite(device, fd); error != 0) {
    why = FailureReason(std::string("cannot open ") + device, error, PpdevRemedyFor(error));
    return false;
  }
  // The claim would wait, without limit, for another ppdev user to release the port; the
  // lock turns a second instance of the tool into a plain "busy" at once.
  if (const int error = os_.LockExclusive(fd); error != 0) {
    why = FailureReason(std::string("cannot lock ") + device, error, PpdevRemedyFor(error));
    in_use_elsewhere_ = error == EWOULDBLOCK;
    os_.CloseFd(fd);
    return false;
  }
  // No PPEXCL: an exclusive registration fails whenever lp is loaded, while the claim alone
  // already keeps every other driver off the port until we release it.
  if (const int error = os_.ClaimPort(fd); error != 0) {
    why = FailureReason(std::string("cannot claim ") + device, error, PpdevRemedyFor(error));
    in_use_elsewhere_ = error == EBUSY;
    os_.CloseFd(fd);
    return false;
  }
  fd_ = fd;
  device_ = device;
  return true;
}

bool PpdevDriver::Close() {
  if (fd_ == kNoFd) return true;
  const bool released = os_.ReleasePort(fd_) == 0;
  const bool closed = os_.CloseFd(fd_) == 0;
  fd_ = kNoFd;
  return released && closed;
}

std::string PpdevDriver::Describe() const {
  if (fd_ == kNoFd) return {};
  return std::string(device_) + " claimed, data through ppdev ioctls";
}

void PpdevDriver::Out(std::uint16_t /*port*/, std::uint8_t value) {
  unsigned char byte = value;
  ::ioctl(fd_, PPWDATA, &byte);
}

std::uint8_t PpdevDriver::In(std::uint16_t /*port*/) {
  unsigned char byte = 0;
  ::ioctl(fd_, PPRSTATUS, &byte);
  return byte;
}

}  // namespace port
