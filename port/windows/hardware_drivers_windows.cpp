#include "port/hardware_drivers.h"

#include "port/port_dll_driver.h"

namespace port {

// A user-mode program on Windows reaches ports only through a driver: the port-I/O DLL's.
std::vector<std::unique_ptr<PortDriver>> MakeHardwareDrivers(OsCalls& os) {
  std::vector<std::unique_ptr<PortDriver>> drivers;
  drivers.push_back(std::make_unique<PortDllDriver>(os));
  return drivers;
}

std::vector<std::unique_ptr<PortDriver>> MakeHardwareDrivers() {
  return MakeHardwareDrivers(SystemOsCalls());
}

}  // namespace port
