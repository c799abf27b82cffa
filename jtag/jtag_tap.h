// The JTAG TAP driver: one TCK cycle through the parallel port, TRST, the walks through the
// IEEE 1149.1 state machine, the 5-bit instruction loads, IDCODE and the debug-link data
// register. Reports no errors: it drives lines and returns what it samples.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jtag/cable.h"
#include "jtag/half_clock.h"
#include "jtag/log_sink.h"
#include "jtag/tick_source.h"
#include "port/lpt_port.h"

namespace jtag {

constexpr int kIrLength = 5;                  // instruction register bits
constexpr std::uint32_t kIrDebugLink = 0x10;  // data register carries the CPU's debug link
constexpr std::uint32_t kIrIdcode = 0x02;     // data register is the 32-bit IDCODE
constexpr int kIdcodeBits = 32;
constexpr int kTapResetClocks = 5;            // TMS=1 clocks that reach Test-Logic-Reset
constexpr std::uint32_t kTrstSettleMs = 100;  // each of the three waits of JtagInit
constexpr int kCpuFieldShift = 12;            // IDCODE bits 12..21: low part-number bits
constexpr std::uint32_t kCpuFieldMask = 0x3FF;

// The CPU field of an IDCODE: bits 12 to 21.
constexpr std::uint32_t CpuField(std::uint32_t idcode) {
  return (idcode >> kCpuFieldShift) & kCpuFieldMask;
}

// An IDCODE of all zeros or all ones: nothing drives TDO (no cable, no power, another port).
constexpr bool IdcodeFromStuckTdo(std::uint32_t idcode) {
  return idcode == 0x00000000 || idcode == 0xFFFFFFFF;
}
// What IEEE 1149.1 makes every instruction register capture in its two low bits: 01. This TAP
// captures exactly 00001.
constexpr std::uint32_t kIrCaptureValue = 0b00001;

// An IDCODE read, with the bits the instruction register captured while IDCODE went in.
struct IdcodeScan {
  std::uint32_t idcode = 0;
  std::uint32_t ir_capture = 0;
};

inline constexpr const char* kLogInitJtag = "Init JTAG";
inline constexpr const char* kLogIdcodePrefix = "IDCODE : ";

// The CPU line for an IDCODE's CPU field, or nothing for a CPU the table does not know.
std::optional<std::string> CpuLineFor(std::uint32_t idcode);

// The names of every CPU the table knows, each once, sorted.
std::vector<std::string> KnownCpuNames();

// The JTAG link state and its routines. One per program; tests make their own.
class JtagTap {
 public:
  JtagTap(port::LptPort& lpt, TickSource& ticks) : lpt_(lpt), ticks_(ticks) {}

  std::uint8_t TrstLevel = 0;       // level given to TRST in every byte written
  std::uint8_t LastOutput = 0;      // last byte written with TCK low; 0xFF: invalid
  std::int32_t HalfClockDelay = 1;  // half-cycle loop runs this + 1 times
  bool DebugDrReady = false;        // in Shift-DR with the debug-link instruction

  // One TCK cycle. With sample, returns the TDO level read before this cycle's edges (what the
  // target set up after the previous falling edge); otherwise false. Ends with TCK low.
  bool JtagClock(bool tms, bool tdi, bool sample);

  // The checked link's clock: JtagClock whose falling-edge write already carries the next
  // clock's TMS and TDI, so that the next clock needs no setup write: one write per edge. The
  // target takes TMS and TDI only on a rising edge, half a clock after that write, so lines
  // changed with the falling edge have all the setup time a setup write would give them. When
  // the port does not hold tms and tdi yet (the clock before was a JtagClock, or guessed the
  // next lines wrong), their setup write comes first, as in JtagClock: a wrong guess costs one
  // write, never a level that changes with the rising edge. Ends with TCK low and LastOutput
  // holding the next clock's lines.
  bool JtagClockThen(bool tms, bool tdi, bool sample, bool next_tms, bool next_tdi);
  // The same clock in two halves, for a loop whose sample decides what the next clock carries:
  // SampleTdo is the read a sampled clock begins with, ClockEdgesThen its edges.
  bool SampleTdo();
  void ClockEdgesThen(bool tms, bool tdi, bool next_tms, bool next_tdi);

  // Five TMS=1 clocks and one TMS=0: Run-Test/Idle from any state. Clears DebugDrReady.
  void TapReset();
  // Sets TRST (0 or 1) and gives one TMS=0 clock that carries it. Clears DebugDrReady.
  void SetTrst(std::uint8_t level);
  // One clock with the given TMS, TDI 0, no sample.
  void TapStep(bool tms);
  // From Run-Test/Idle, shifts the low `count` bits of value into IR, LSB first, ending in
  // Update-IR. Returns the captured TDO bits, the first clock's in bit 0 (complete to 31 bits).
  std::uint32_t ShiftIR(int count, std::uint32_t value);
  // Reset, load the debug-link instruction and stop in Shift-DR; nothing when already there.
  void EnterDebugDR();
  // How many times EnterDebugDR really entered the debug register (reset, instruction load,
  // Shift-DR), since the program started. The link compares it to tell a fresh entry, after
  // which the target may hold stray bytes, from a call that found the register ready.
  std::uint64_t DebugDrEntries() const { return debug_dr_entries_; }
  // Reset, load IDCODE and shift it out; ends in Update-DR with DebugDrReady false.
  std::uint32_t ReadIdcode() { return ScanIdcode().idcode; }
  // The same clocks as ReadIdcode, keeping the instruction register's capture too.
  IdcodeScan ScanIdcode();
  // TRST pulse, TAP reset and "Init JTAG"; a little over 300 ms.
  void JtagInit(LogSink& log);
  // TRST low: holds the TAP in reset and lets the CPU run free of the debugger.
  void JtagRelease();
  // Appends "IDCODE : " + hex8 and, for a known CPU, the CPU line.
  void IdentifyCpu(std::uint32_t idcode, LogSink& log);
  // Returns once the tick counter has advanced by more than ms, correct across its wrap;
  // sleeps on the tick source in between rather than spinning on it. ms below 2^32 - 1.
  void DelayMs(std::uint32_t ms);
  // The tick source DelayMs waits on, for the other waits of the layers above.
  TickSource& Ticks() { return ticks_; }

 private:
  // The data register byte of a clock with TCK low: TMS, TDI and the TRST level.
  std::uint8_t Lines(bool tms, bool tdi) const {
    return static_cast<std::uint8_t>((tdi ? kTdiBit : 0) | (tms ? kTmsBit : 0) |
                                     (TrstLevel != 0 ? kTrstBit : 0));
  }

  port::LptPort& lpt_;
  TickSource& ticks_;
  std::uint64_t debug_dr_entries_ = 0;
};

// The hot path: defined in the header so the bit loops of the layers above inline it.
inline bool JtagTap::JtagClock(bool tms, bool tdi, bool sample) {
  // Locals, so the port calls cannot force these to be reloaded between the edges.
  port::LptPort& lpt = lpt_;
  const std::uint16_t base = lpt.PortBase;
  const std::int32_t delay = HalfClockDelay;
  const std::uint8_t out = static_cast<std::uint8_t>((tdi ? kTdiBit : 0) | (tms ? kTmsBit : 0) |
                                                     (TrstLevel != 0 ? kTrstBit : 0));
  bool result = false;
  // Read before this cycle's edges: TDO as the target set it after the previous falling edge.
  if (sample) result = (lpt.PortIn(base + port::kStatusOffset) & kTdoBit) != 0;

  // The port still holds the last TCK-low byte; rewrite it only when a line changes.
  if (out != LastOutput) {
    lpt.PortOut(base, out);
    LastOutput = out;
  }
  HalfClockSpin(delay);
  lpt.PortOut(base, out | kTckBit);  // rising edge: the target takes TMS and TDI
  HalfClockSpin(delay);
  lpt.PortOut(base, out);  // falling edge: the target moves TDO after it
  return result;
}

inline bool JtagTap::SampleTdo() {
  return (lpt_.PortIn(lpt_.PortBase + port::kStatusOffset) & kTdoBit) != 0;
}

inline void JtagTap::ClockEdgesThen(bool tms, bool tdi, bool next_tms, bool next_tdi) {
  port::LptPort& lpt = lpt_;
  const std::uint16_t base = lpt.PortBase;
  const std::int32_t delay = HalfClockDelay;
  const std::uint8_t out = Lines(tms, tdi);
  const std::uint8_t next = Lines(next_tms, next_tdi);
  // Only when the clock before did not leave these lines on the port.
  if (out != LastOutput) lpt.PortOut(base, out);
  HalfClockSpin(delay);
  lpt.PortOut(base, out | kTckBit);  // rising edge: the target takes TMS and TDI
  HalfClockSpin(delay);
  // Falling edge: the target moves TDO after it, and the next clock's lines settle for the
  // half clock before that clock's rising edge.
  lpt.PortOut(base, next);
  LastOutput = next;
}

inline bool JtagTap::JtagClockThen(bool tms, bool tdi, bool sample, bool next_tms, bool next_tdi) {
  const bool result = sample && SampleTdo();
  ClockEdgesThen(tms, tdi, next_tms, next_tdi);
  return result;
}

}  // namespace jtag
