// What stands between the user and a ppdev port, told the same way wherever it is found (when
// access is obtained, and when the ports are only looked at): a missing port, a missing
// permission and a busy port need different remedies, so each gets its own text.
#pragma once

#include <cstdint>
#include <string>

namespace port {

enum class PpdevTrouble {
  kMissing,     // no device node, or no port behind it
  kPermission,  // the user may not open the device
  kBusy,        // another program holds the device or the port
  kOther,       // anything else the system answers
};

// The trouble an errno of open or flock on a ppdev device means.
PpdevTrouble PpdevTroubleOf(int error);

// What the user can do about that errno, e.g. "port busy: another program holds it (...)".
const char* PpdevRemedyFor(int error);

// A port the kernel says `holder` has claimed (its name in devices/active, e.g. "ppdev0"):
// "port busy: ppdev0 holds it (another program, through ppdev)".
std::string HeldByRemedy(const std::string& holder);

// Why a port with its data register at `base` has no ppdev device at all.
std::string NoPpdevDeviceReason(std::uint16_t base);

}  // namespace port
