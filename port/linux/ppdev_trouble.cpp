#include "port/linux/ppdev_trouble.h"

#include <array>
#include <cerrno>

#include "port/failure_reason.h"
#include "port/lpt_table.h"

namespace port {
namespace {

// Who the kernel's device names stand for, by the name's beginning: ppdev names each device
// "ppdev" and its minor number, the printer driver "lp" and its number.
struct HolderKind {
  const char* prefix;
  const char* who;
};
constexpr std::array<HolderKind, 2> kHolderKinds{{
    {"ppdev", "another program, through ppdev"},
    {"lp", "the lp printer driver: 'sudo rmmod lp' when nothing is printing"},
}};

}  // namespace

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

std::string HeldByRemedy(const std::string& holder) {
  std::string text = "port busy: " + holder + " holds it";
  for (const HolderKind& kind : kHolderKinds) {
    if (holder.rfind(kind.prefix, 0) == 0) return text + " (" + kind.who + ")";
  }
  return text;
}

std::string NoPpdevDeviceReason(std::uint16_t base) {
  std::string served;
  for (const LptEntry& lpt : kLptTable) {
    if (!served.empty()) served += " and ";
    served += std::string(lpt.name) + " at " + PortHex(lpt.usual_base);
  }
  return "no ppdev device for port " + PortHex(base) + "; ppdev serves " + served;
}

}  // namespace port
