#include "port/ppdev_trouble.h"

#include <cerrno>

#include "port/failure_reason.h"
#include "port/lpt_port.h"

namespace port {

PpdevTrouble PpdevTroubleOf(int error) {
  switch (error) {
    case ENOENT:  // no device node: ppdev not loaded, or no such port
    case ENXIO:   // node without a port behind it
    case ENODEV:
      return PpdevTrouble::kMissing;
    case EACCES:
    case EPERM:
      return PpdevTrouble::kPermission;
    case EBUSY:
    case EWOULDBLOCK:
      return PpdevTrouble::kBusy;
    default:
      return PpdevTrouble::kOther;
  }
}

const char* PpdevRemedyFor(int error) {
  switch (PpdevTroubleOf(error)) {
    case PpdevTrouble::kMissing:
      return "port missing: load the ppdev module ('sudo modprobe ppdev') or choose a port this "
             "computer has";
    case PpdevTrouble::kPermission:
      return "permission missing: join the lp group ('sudo usermod -aG lp $USER', then log in "
             "again)";
    case PpdevTrouble::kBusy:
      return "port busy: another program holds it (is Zelvok Jtag already running?)";
    case PpdevTrouble::kOther:
      break;
  }
  return "check that the ppdev module is loaded and the port works";
}

std::string NoPpdevDeviceReason(std::uint16_t base) {
  return "no ppdev device for port " + PortHex(base) + "; ppdev serves LPT1 at " +
         PortHex(kLpt1Base) + " and LPT2 at " + PortHex(kLpt2Base);
}

}  // namespace port
