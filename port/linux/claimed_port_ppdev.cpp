#include "port/linux/claimed_port_ppdev.h"

#include <cerrno>

#include "port/failure_reason.h"
#include "port/linux/parport_base.h"
#include "port/linux/ppdev_trouble.h"

namespace port {
namespace {

constexpr int kNoFd = -1;

}  // namespace

PpdevClaim::~PpdevClaim() {
  Close();
}

std::string PpdevClaim::ClaimRefusal(const LptEntry& lpt, int error) {
  const std::optional<std::string> holder = ReadPortHolder(os_, lpt.holder_file);
  const std::string what = std::string("cannot claim ") + lpt.device;
  if (error == EINTR) {
    return FailureReason(what, error,
                         "stopped while waiting for the port" +
                             (holder ? ", which " + *holder + " holds" : std::string()));
  }
  const std::string busy = holder ? HeldByRemedy(*holder) : PpdevRemedyFor(EBUSY);
  if (error == ETIMEDOUT) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kClaimWaitLimit);
    return what + " within " + std::to_string(seconds.count()) + " s; " + busy;
  }
  return FailureReason(what, error, busy);
}

bool PpdevClaim::Open(std::uint16_t first, std::string& why) {
  Close();
  in_use_elsewhere_ = false;
  const LptEntry* lpt = FindLpt(first);
  if (lpt == nullptr) {
    why = NoPpdevDeviceReason(first);
    return false;
  }
  int fd = kNoFd;
  if (const int error = os_.OpenReadWrite(lpt->device, fd); error != 0) {
    why = FailureReason(std::string("cannot open ") + lpt->device, error, PpdevRemedyFor(error));
    return false;
  }
  // The claim would wait for another ppdev user to release the port; the lock turns a second
  // instance of the tool into a plain "busy" at once.
  if (const int error = os_.LockExclusive(fd); error != 0) {
    why = FailureReason(std::string("cannot lock ") + lpt->device, error, PpdevRemedyFor(error));
    in_use_elsewhere_ = error == EWOULDBLOCK;
    os_.CloseFd(fd);
    return false;
  }
  // No PPEXCL: an exclusive registration fails whenever lp is loaded, while the claim alone
  // already keeps every other driver off the port until we release it. The port exists (the
  // device opened) and no instance of ours holds it (the lock): a claim refused now means
  // another program has it, exclusively (ENXIO), for longer than we wait (ETIMEDOUT), or the
  // user stopped the wait (EINTR). Either way no other way to this port may be tried.
  if (const int error = os_.ClaimPort(fd, kClaimWaitLimit); error != 0) {
    why = ClaimRefusal(*lpt, error);
    in_use_elsewhere_ = true;
    os_.CloseFd(fd);
    return false;
  }
  fd_ = fd;
  claimed_ = lpt;
  data_ = os_.MakePpdevRegisters(fd);
  return true;
}

bool PpdevClaim::Close() {
  if (fd_ == kNoFd) return true;
  data_.reset();  // no access may follow the release
  const bool released = os_.ReleasePort(fd_) == 0;
  const bool closed = os_.CloseFd(fd_) == 0;
  fd_ = kNoFd;
  claimed_ = nullptr;
  return released && closed;
}

std::string PpdevClaim::Describe() const {
  if (claimed_ == nullptr) return {};
  return std::string(claimed_->device) + " claimed, data through ppdev ioctls";
}

void PpdevClaim::Out(std::uint16_t port, std::uint8_t value) {
  if (data_) data_->Out(port, value);
}

std::uint8_t PpdevClaim::In(std::uint16_t port) {
  return data_ ? data_->In(port) : 0;
}

}  // namespace port
