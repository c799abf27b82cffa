/*
 * Drives the board's JTAG pins one write at a time: walks and scans are built from Clock, and the
 * stored TRST level goes into every write. LoadIr and ScanDr must start in Run-Test/Idle and end
 * there, while EnterDebugLink stops in Shift-DR.
 */
#include "tests/sim/cable.h"

namespace sim_test {

bool Cable::Clock(bool tms, bool tdi) {
  const bool tdo = Tdo();
  const auto lines =
      static_cast<std::uint8_t>((tms ? sim::kLineTms : 0) | (tdi ? sim::kLineTdi : 0) | trst_);
  board_.WriteData(lines);
  board_.WriteData(lines | sim::kLineTck);
  board_.WriteData(lines);
  return tdo;
}

void Cable::SetTrst(bool high) {
  trst_ = high ? sim::kLineTrst : 0;
  board_.WriteData(trst_);
}

void Cable::Walk(std::string_view tms) {
  for (char c : tms) Clock(c == '1', false);
}

void Cable::ResetToIdle() {
  Walk("111110");
}

std::uint32_t Cable::LoadIr(std::uint32_t instruction) {
  Walk("1100");  // Select-DR-Scan, Select-IR-Scan, Capture-IR, Shift-IR
  std::uint32_t captured = 0;
  for (int i = 0; i < sim::kIrLength; ++i) {
    // TMS rises together with the last bit, because the clock that leaves Shift-IR still shifts.
    // The walk below therefore starts in Exit1-IR.
    const bool last = i == sim::kIrLength - 1;
    if (Clock(last, (instruction >> i) & 1u)) captured |= 1u << i;
  }
  Walk("10");  // Update-IR, Run-Test/Idle
  return captured;
}

std::uint64_t Cable::ScanDr(int bits, std::uint64_t tdi) {
  Walk("100");  // Select-DR-Scan, Capture-DR, Shift-DR
  std::uint64_t out = 0;
  for (int i = 0; i < bits; ++i) {
    if (Clock(i == bits - 1, (tdi >> i) & 1u)) out |= std::uint64_t{1} << i;
  }
  Walk("10");  // Update-DR, Run-Test/Idle
  return out;
}

void Cable::EnterDebugLink() {
  ResetToIdle();
  LoadIr(sim::kIrDebugLink);
  Walk("100");
}

}  // namespace sim_test
