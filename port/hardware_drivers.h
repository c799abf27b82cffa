// The drivers of a real PC over a chosen set of system calls, so that the whole path from
// LptPort down to the calls can be driven by a fake.
#pragma once

#include <memory>
#include <vector>

#include "port/os_calls.h"
#include "port/port_driver.h"

namespace port {

// ppdev first (it needs no raw-I/O privilege), then direct I/O; both over `os`, which must
// outlive them.
std::vector<std::unique_ptr<PortDriver>> MakeHardwareDrivers(OsCalls& os);

}  // namespace port
