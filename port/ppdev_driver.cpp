#include "port/ppdev_driver.h"

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "port/failure_reason.h"
#include "port/lpt_port.h"

namespace port {
namespace {

constexpr int kNoFd = -1;

// What a user can do about a failed open or claim. A missing port and a missing permission
// need different remedies, so they get different texts.
const char* RemedyFor(int error) {
  switch (error) {
    case ENOENT:  // no device node: ppdev not loaded, or no such port
    case ENXIO:   // node without a port behind it
    case ENODEV:
      return "port missing: load the ppdev module ('sudo modprobe ppdev') or choose a port this "
             "computer has";
    case EACCES:
    case EPERM:
      return "permission missing: join the lp group ('sudo usermod -aG lp $USER', then log in "
             "again)";
    case EBUSY:
    case EWOULDBLOCK:
      return "port busy: another program holds it (is Zelvok Jtag already running?)";
    default:
      return "check that the ppdev module is loaded and the port works";
  }
}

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
    why = "no ppdev device for port " + PortHex(first) + "; ppdev serves LPT1 at " +
          PortHex(kLpt1Base) + " and LPT2 at " + PortHex(kLpt2Base);
    return false;
  }
  int fd = kNoFd;
  if (const int error = os_.OpenReadWrite(device, fd); error != 0) {
    why = FailureReason(std::string("cannot open ") + device, error, RemedyFor(error));
    return false;
  }
  // The claim would wait, without limit, for another ppdev user to release the port; the
  // lock turns a second instance of the tool into a plain "busy" at once.
  if (const int error = os_.LockExclusive(fd); error != 0) {
    why = FailureReason(std::string("cannot lock ") + device, error, RemedyFor(error));
    in_use_elsewhere_ = error == EWOULDBLOCK;
    os_.CloseFd(fd);
    return false;
  }
  // No PPEXCL: an exclusive registration fails whenever lp is loaded, while the claim alone
  // already keeps every other driver off the port until we release it.
  if (const int error = os_.ClaimPort(fd); error != 0) {
    why = FailureReason(std::string("cannot claim ") + device, error, RemedyFor(error));
    in_use_elsewhere_ = error == EBUSY;
    os_.CloseFd(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool PpdevDriver::Close() {
  if (fd_ == kNoFd) return true;
  const bool released = os_.ReleasePort(fd_) == 0;
  const bool closed = os_.CloseFd(fd_) == 0;
  fd_ = kNoFd;
  return released && closed;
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
