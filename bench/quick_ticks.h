// The benchmarks' clock: milliseconds that pass one per read and at once in a sleep, so the
// JtagInit waits cost nothing and the runs compare the link's work alone. zelvok-jtag-cli itself
// waits them out (bench/write_bench.sh times that).
#pragma once

#include <cstdint>

#include "jtag/tick_source.h"

namespace bench {

class QuickTicks final : public jtag::TickSource {
 public:
  std::uint32_t NowMs() override { return now_++; }
  void SleepMs(std::uint32_t ms) override { now_ += ms; }

 private:
  std::uint32_t now_ = 0;
};

}  // namespace bench
