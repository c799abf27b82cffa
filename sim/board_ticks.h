// The host's millisecond clock on the simulated board's time: what the simulated programs and
// the tests give the host layers instead of the PC's clock. A host's sleep passes as board
// time, so that the CPU and the flash chip see it pass and nothing really sleeps.
#pragma once

#include <cstdint>

#include "jtag/tick_source.h"
#include "sim/board.h"
#include "sim/board_clock.h"

namespace sim {

class BoardTicks final : public jtag::TickSource {
 public:
  explicit BoardTicks(Board& board) : board_(board) {}

  // The board's time in milliseconds, truncated to 32 bits as the PC's counter is.
  std::uint32_t NowMs() override { return static_cast<std::uint32_t>(board_.NowNs() / kNsPerMs); }
  void SleepMs(std::uint32_t ms) override { board_.Wait(std::uint64_t{ms} * kNsPerMs); }

 private:
  Board& board_;
};

}  // namespace sim
