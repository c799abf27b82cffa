// The pacing between the clock edges: an empty counted loop, not a timed wait.
#pragma once

#include <cstdint>

namespace jtag {

// Runs delay + 1 empty iterations (none when delay is negative) and returns how many ran.
// The empty volatile asm statement keeps the optimiser from removing or shortening the loop;
// it clobbers no memory, so the caller's values stay in registers across it.
inline std::int32_t HalfClockSpin(std::int32_t delay) {
  std::int32_t ran = 0;
  for (std::int32_t i = delay; i >= 0; --i) {
    asm volatile("");
    ++ran;
  }
  return ran;
}

}  // namespace jtag
