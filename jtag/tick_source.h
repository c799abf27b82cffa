// The millisecond tick counter DelayMs waits on: a 32-bit count that wraps, like the PC's, and
// the sleep that lets the time pass without spending the processor on it.
#pragma once

#include <cstdint>

namespace jtag {

class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual std::uint32_t NowMs() = 0;
  // Gives up the processor for about ms milliseconds (longer when the system is busy). A
  // test's tick source lets its counter run on instead, so that no test sleeps.
  virtual void SleepMs(std::uint32_t ms) = 0;
};

// Milliseconds of the monotonic clock, truncated to 32 bits; the thread really sleeps.
class SteadyTickSource final : public TickSource {
 public:
  std::uint32_t NowMs() override;
  void SleepMs(std::uint32_t ms) override;
};

}  // namespace jtag
