// The simulated board's time, in nanoseconds since it was made: what the CPU, the flash chip
// and the host's sleeps all run on, so that no part of the simulation needs the PC's clock.
#pragma once

#include <cstdint>

namespace sim {

// One parallel-port access (a data write or a status read) as a real ISA or PCI port takes it.
constexpr std::uint64_t kPortAccessNs = 1000;
constexpr std::uint64_t kNsPerUs = 1000;
constexpr std::uint64_t kNsPerMs = 1000 * kNsPerUs;
// The CPU's pace: 20 instructions a microsecond, one every 50 ns.
constexpr std::uint64_t kCpuInstructionsPerUs = 20;
constexpr std::uint64_t kNsPerInstruction = kNsPerUs / kCpuInstructionsPerUs;

struct BoardClock {
  std::uint64_t now_ns = 0;
};

}  // namespace sim
