#include "port/port_probe.h"

#include "port/failure_reason.h"
#include "port/linux/parport_base.h"
#include "port/linux/ppdev_trouble.h"
#include "port/lpt_table.h"

namespace port {
namespace {

constexpr int kNoFd = -1;

PortAvailability AvailabilityOf(int error) {
  switch (PpdevTroubleOf(error)) {
    case PpdevTrouble::kMissing:
      return PortAvailability::kMissing;
    case PpdevTrouble::kPermission:
      return PortAvailability::kNoPermission;
    case PpdevTrouble::kBusy:
      return PortAvailability::kBusy;
    case PpdevTrouble::kOther:
      break;
  }
  return PortAvailability::kFailed;
}

void Refused(PortProbe& probe, const std::string& what, int error) {
  probe.availability = AvailabilityOf(error);
  probe.why = FailureReason(what + " " + probe.device, error, PpdevRemedyFor(error));
}

}  // namespace

PortProbe ProbePort(OsCalls& os, std::uint16_t lpt_base) {
  PortProbe probe;
  const LptEntry* lpt = FindLpt(lpt_base);
  if (lpt == nullptr) {
    probe.why = NoPpdevDeviceReason(lpt_base);
    return probe;
  }
  probe.device = lpt->device;
  probe.base = ReadBaseAddr(os, lpt->base_addr_file).base;

  int fd = kNoFd;
  if (const int error = os.OpenReadWrite(lpt->device, fd); error != 0) {
    Refused(probe, "cannot open", error);
    return probe;
  }
  // A lock, never a claim: the claim would wait for a port someone else uses, and would take
  // it from the kernel's lp driver. Closing the descriptor drops the lock again.
  // A port the kernel shows claimed is busy for us too, whoever holds it: a claim would wait.
  if (const int error = os.LockExclusive(fd); error != 0) {
    Refused(probe, "cannot lock", error);
  } else if (const auto holder = ReadPortHolder(os, lpt->holder_file)) {
    probe.availability = PortAvailability::kBusy;
    probe.why = probe.device + " is claimed; " + HeldByRemedy(*holder);
  } else {
    probe.availability = PortAvailability::kOpenable;
  }
  os.CloseFd(fd);
  return probe;
}

}  // namespace port
