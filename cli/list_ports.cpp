#include "cli/list_ports.h"

#include <string>

#include "port/failure_reason.h"
#include "port/lpt_table.h"
#include "port/port_probe.h"

namespace cli {
namespace {

const char* AvailabilityWord(port::PortAvailability availability) {
  switch (availability) {
    case port::PortAvailability::kOpenable:
      return "can be opened now";
    case port::PortAvailability::kMissing:
      return "missing";
    case port::PortAvailability::kNoPermission:
      return "no permission";
    case port::PortAvailability::kBusy:
      return "busy";
    case port::PortAvailability::kFailed:
      break;
  }
  return "cannot be opened";
}

}  // namespace

int ListPorts(port::OsCalls& os, std::FILE* out) {
  for (const port::LptEntry& row : port::kLptTable) {
    const port::PortProbe probe = port::ProbePort(os, row.usual_base);
    const std::string base = probe.base ? port::PortHex(*probe.base) : std::string("unknown");
    std::string line = std::string(row.name) + "  " + probe.device + "  base " + base + "  " +
                       AvailabilityWord(probe.availability);
    if (!probe.why.empty()) line += ": " + probe.why;
    std::fprintf(out, "%s\n", line.c_str());
  }
  std::fflush(out);
  return 0;
}

int ListSimulatedPorts(std::FILE* out) {
  std::fprintf(out, "LPT1  simulated board  base %s  can be opened now\n",
               port::PortHex(port::kLpt1Base).c_str());
  std::fprintf(out, "LPT2  nothing  base %s  can be opened now, with no board on its cable\n",
               port::PortHex(port::kLpt2Base).c_str());
  std::fflush(out);
  return 0;
}

}  // namespace cli
