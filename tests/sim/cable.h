// A bit-level cable driver for the board's tests, written from IEEE 1149.1 and the cable's
// pin table, independent of the host's jtag/ code.
#pragma once

#include <cstdint>
#include <string_view>

#include "sim/board.h"

namespace sim_test {

class Cable {
 public:
  explicit Cable(sim::Board& board) : board_(board) {}

  // One TCK cycle the way a parallel-port cable gives it: TDO read first, then the lines
  // set up with TCK low, TCK high, TCK low. Returns the TDO sample.
  bool Clock(bool tms, bool tdi);
  // TRST level for every later write; written at once, with TCK low.
  void SetTrst(bool high);
  // One clock per character of "0"/"1", TDI 0.
  void Walk(std::string_view tms);
  // Five TMS=1 clocks and one TMS=0: Run-Test/Idle from anywhere.
  void ResetToIdle();
  // From Run-Test/Idle: shifts `instruction` into IR and returns to Run-Test/Idle through
  // Update-IR. Returns the captured bits, first shifted out in bit 0.
  std::uint32_t LoadIr(std::uint32_t instruction);
  // From Run-Test/Idle: shifts `bits` bits of tdi through the data register and returns to
  // Run-Test/Idle. Returns what came out, first bit in bit 0.
  std::uint64_t ScanDr(int bits, std::uint64_t tdi = 0);
  // Reset, instruction 0x10, Shift-DR: where the debug link runs.
  void EnterDebugLink();

  // Status read without a clock.
  std::uint8_t Status() { return board_.ReadStatus(); }
  bool Tdo() { return (Status() & sim::kStatusTdo) != 0; }
  sim::Board& board() { return board_; }

 private:
  sim::Board& board_;
  std::uint8_t trst_ = sim::kLineTrst;
};

}  // namespace sim_test
