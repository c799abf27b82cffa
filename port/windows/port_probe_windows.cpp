#include "port/port_dll_driver.h"
#include "port/port_probe.h"

namespace port {

PortProbe ProbePort(OsCalls& os, std::uint16_t lpt_base) {
  return ProbeDllPort(os, lpt_base);
}

}  // namespace port
