#include "jtag/jtag_tap.h"

#include "jtag/cable.h"
#include "jtag/half_clock.h"
#include "jtag/hex8.h"

namespace jtag {

void JtagTap::TapReset() {
  for (int i = 0; i < kTapResetClocks; ++i) JtagClock(true, false, false);
  JtagClock(false, false, false);
  DebugDrReady = false;
}

void JtagTap::SetTrst(std::uint8_t level) {
  TrstLevel = level;
  // Something may have written the port behind our back: resynchronise the cache, so the new
  // TRST level goes out with this clock's setup byte, before its rising edge.
  LastOutput = kLastOutputInvalid;
  JtagClock(false, false, false);
  DebugDrReady = false;
}

void JtagTap::TapStep(bool tms) {
  JtagClock(tms, false, false);
}

std::uint32_t JtagTap::ShiftIR(int count, std::uint32_t value) {
  // Run-Test/Idle -> Select-DR-Scan -> Select-IR-Scan -> Capture-IR -> Shift-IR.
  TapStep(true);
  TapStep(true);
  TapStep(false);
  TapStep(false);
  std::uint32_t capture = 0;
  for (int i = 0; i < count; ++i) {
    const bool last = i == count - 1;  // TMS 1 on the last bit moves to Exit1-IR
    const bool tdo = JtagClock(last, ((value >> i) & 1U) != 0, true);
    capture = (capture << 1) | (tdo ? 1U : 0U);
  }
  TapStep(true);  // Exit1-IR -> Update-IR: the instruction takes effect

  std::uint32_t result = 0;
  for (int i = 0; i < count; ++i) result |= ((capture >> (count - 1 - i)) & 1U) << i;
  return result;
}

void JtagTap::EnterDebugDR() {
  if (DebugDrReady) return;
  TapReset();
  ShiftIR(kIrLength, kIrDebugLink);
  // Update-IR -> Select-DR-Scan -> Capture-DR -> Shift-DR.
  TapStep(true);
  TapStep(false);
  TapStep(false);
  DebugDrReady = true;
  ++debug_dr_entries_;
}

IdcodeScan JtagTap::ScanIdcode() {
  IdcodeScan scan;
  TapReset();
  scan.ir_capture = ShiftIR(kIrLength, kIrIdcode);
  TapStep(true);
  TapStep(false);
  TapStep(false);
  std::uint32_t idcode = 0;
  for (int i = 0; i < kIdcodeBits; ++i) {
    const bool last = i == kIdcodeBits - 1;  // Shift-DR -> Exit1-DR on the 32nd bit
    if (JtagClock(last, false, true)) idcode |= 1U << i;
  }
  TapStep(true);  // Exit1-DR -> Update-DR
  scan.idcode = idcode;
  return scan;
}

void JtagTap::JtagInit(LogSink& log) {
  SetTrst(0);
  DelayMs(kTrstSettleMs);
  SetTrst(1);
  DelayMs(kTrstSettleMs);
  TapReset();
  log.AppendLog(kLogInitJtag);
  DelayMs(kTrstSettleMs);
}

void JtagTap::JtagRelease() {
  SetTrst(0);
}

void JtagTap::IdentifyCpu(std::uint32_t idcode, LogSink& log) {
  log.AppendLog(kLogIdcodePrefix + Hex8(idcode));
  if (auto line = CpuLineFor(idcode)) log.AppendLog(*line);
}

void JtagTap::DelayMs(std::uint32_t ms) {
  const std::uint32_t start = ticks_.NowMs();
  for (;;) {
    // Unsigned difference: correct when the 32-bit counter wraps during the wait.
    const std::uint32_t elapsed = ticks_.NowMs() - start;
    if (elapsed > ms) return;
    // What is left, and the one tick more that "more than ms" needs. A sleep ends late rather
    // than early, so this is one sleep and two reads, unless the sleep was cut short.
    ticks_.SleepMs(ms - elapsed + 1);
  }
}

}  // namespace jtag
