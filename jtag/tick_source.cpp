#include "jtag/tick_source.h"

#include <chrono>
#include <thread>

namespace jtag {

std::uint32_t SteadyTickSource::NowMs() {
  const auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_boot).count());
}

void SteadyTickSource::SleepMs(std::uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace jtag
