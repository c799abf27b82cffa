// The millisecond tick counter DelayMs waits on: a 32-bit count that wraps, like the PC's.
#pragma once

#include <cstdint>

namespace jtag {

class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual std::uint32_t NowMs() = 0;
};

// Milliseconds of the monotonic clock, truncated to 32 bits.
class SteadyTickSource final : public TickSource {
 public:
  std::uint32_t NowMs() override;
};

}  // namespace jtag
