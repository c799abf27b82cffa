#include "port/hardware_drivers.h"

#include "port/linux/claimed_port_driver.h"
#include "port/linux/direct_io_driver.h"

namespace port {

std::vector<std::unique_ptr<PortDriver>> MakeHardwareDrivers(OsCalls& os) {
  std::vector<std::unique_ptr<PortDriver>> drivers;
  drivers.push_back(std::make_unique<ClaimedPortDriver>(os));
  drivers.push_back(std::make_unique<DirectIoDriver>(os));
  return drivers;
}

std::vector<std::unique_ptr<PortDriver>> MakeHardwareDrivers() {
  return MakeHardwareDrivers(SystemOsCalls());
}

}  // namespace port
