// The drivers of a real PC over a chosen set of system calls, so that the whole path from
// LptPort down to the calls can be driven by a fake.
#pragma once

#include <memory>
#include <vector>

#include "port/os_calls.h"
#include "port/port_driver.h"

namespace port {

// On Linux the claimed ppdev port first (it needs no raw-I/O privilege, and uses it for its
// data path where it is granted), then direct I/O without ppdev; on Windows the port-I/O DLL.
// All over `os`, which must outlive them.
std::vector<std::unique_ptr<PortDriver>> MakeHardwareDrivers(OsCalls& os);

// The same over this machine's system calls: what the programs on real ports use.
std::vector<std::unique_ptr<PortDriver>> MakeHardwareDrivers();

}  // namespace port
