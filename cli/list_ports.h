// --list-ports: what a new user needs to know before the first command, without touching any
// port: for LPT1 and LPT2 the device, the base address the system gives, and whether the port
// can be opened now or what stands in the way, in the words of the remedies.
#pragma once

#include <cstdio>

#include "port/os_calls.h"

namespace cli {

// One line per port on `out`. Returns 0: a port that cannot be opened is news, not a failure.
int ListPorts(port::OsCalls& os, std::FILE* out);

// The same for --simulate: the simulated board on LPT1, nothing on LPT2. Returns 0.
int ListSimulatedPorts(std::FILE* out);

}  // namespace cli
