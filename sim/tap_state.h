// The IEEE 1149.1 TAP controller: its sixteen states and the TMS-driven walk between them,
// taken on every rising edge of TCK.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

enum class TapState : std::uint8_t {
  kTestLogicReset,
  kRunTestIdle,
  kSelectDrScan,
  kCaptureDr,
  kShiftDr,
  kExit1Dr,
  kPauseDr,
  kExit2Dr,
  kUpdateDr,
  kSelectIrScan,
  kCaptureIr,
  kShiftIr,
  kExit1Ir,
  kPauseIr,
  kExit2Ir,
  kUpdateIr,
};

constexpr int kTapStateCount = 16;

// The state's name as IEEE 1149.1 writes it ("Shift-DR"), for test names and displays.
const char* TapStateName(TapState state);

namespace detail {
using S = TapState;
// [state][tms]: the state after one rising edge of TCK.
inline constexpr std::array<std::array<TapState, 2>, kTapStateCount> kTapNext = {{
    {S::kRunTestIdle, S::kTestLogicReset},  // Test-Logic-Reset
    {S::kRunTestIdle, S::kSelectDrScan},    // Run-Test/Idle
    {S::kCaptureDr, S::kSelectIrScan},      // Select-DR-Scan
    {S::kShiftDr, S::kExit1Dr},             // Capture-DR
    {S::kShiftDr, S::kExit1Dr},             // Shift-DR
    {S::kPauseDr, S::kUpdateDr},            // Exit1-DR
    {S::kPauseDr, S::kExit2Dr},             // Pause-DR
    {S::kShiftDr, S::kUpdateDr},            // Exit2-DR
    {S::kRunTestIdle, S::kSelectDrScan},    // Update-DR
    {S::kCaptureIr, S::kTestLogicReset},    // Select-IR-Scan
    {S::kShiftIr, S::kExit1Ir},             // Capture-IR
    {S::kShiftIr, S::kExit1Ir},             // Shift-IR
    {S::kPauseIr, S::kUpdateIr},            // Exit1-IR
    {S::kPauseIr, S::kExit2Ir},             // Pause-IR
    {S::kShiftIr, S::kUpdateIr},            // Exit2-IR
    {S::kRunTestIdle, S::kSelectDrScan},    // Update-IR
}};
}  // namespace detail

// The state the controller moves to on a rising edge with the given TMS level.
constexpr TapState NextTapState(TapState state, bool tms) {
  return detail::kTapNext[static_cast<std::size_t>(state)][tms ? 1 : 0];
}

}  // namespace sim
