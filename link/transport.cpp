// Byte framing of the debug link on the Shift-DR bit stream.
//
// Each routine is written once for both links and chosen once per byte routine from the mode,
// never per clock. The exact link clocks as the reference does: every clock writes its own
// setup byte when its lines change, and every sent byte opens with an idle bit. The checked link
// lets each clock's falling edge carry the next clock's lines (JtagClockThen), and sends bytes
// back to back: OS-Link packets delimit themselves. A data packet is always eleven bits and an
// acknowledge two, each ending in a 0, and a receiver that has taken that 0 is idle again and
// takes the next 1 as the start of the next packet; so the 0 that closes one packet is all the
// separation the next one needs, and an idle bit before it carries nothing.
#include "link/debug_link.h"

namespace debuglink {
namespace {

// The last three received bits, oldest in bit 2. Each routine starts as if three 0s had come.
constexpr unsigned kWindowMask = 0x7;
constexpr unsigned kStartPattern = 0x3;  // 0, 1, 1: idle, then a data packet's two leading 1s
constexpr unsigned kAckPattern = 0x2;    // 0, 1, 0: idle, then an acknowledge packet
constexpr int kBitsPerByte = 8;
constexpr int kHostAckDataBit = 4;  // our acknowledge's 1 rides on the clock of data bit 4
// What the checked link's falling edge sets TDI to after the last clock of a sent byte: the
// first 1 of another one, since sends come in runs (a request's five bytes, a write's count,
// address and data). A routine that begins otherwise pays one setup write for the guess.
constexpr bool kTdiAfterSend = true;

// The clocks of one link, all with TMS 0.
template <LinkMode kMode>
class Clocks {
 public:
  explicit Clocks(jtag::JtagTap& tap) : tap_(tap) {}

  // One clock carrying tdi; with `sample`, the TDO read before its edges. `next_tdi` is what
  // the clock after it carries, where the routine knows it; only the checked link uses it.
  bool Clock(bool tdi, bool sample, bool next_tdi) {
    if constexpr (kMode == LinkMode::kExact) {
      return tap_.JtagClock(false, tdi, sample);
    } else {
      return tap_.JtagClockThen(false, tdi, sample, false, next_tdi);
    }
  }
  // A wait's sampled TDI 0 clock in two halves, so that its sample can decide what the next
  // clock carries: BeginWait returns the sample (the exact link gives the whole clock there),
  // EndWait gives the checked link's edges.
  bool BeginWait() {
    if constexpr (kMode == LinkMode::kExact) {
      return tap_.JtagClock(false, false, true);
    } else {
      return tap_.SampleTdo();
    }
  }
  void EndWait(bool next_tdi) {
    if constexpr (kMode == LinkMode::kChecked) tap_.ClockEdgesThen(false, false, false, next_tdi);
  }

 private:
  jtag::JtagTap& tap_;
};

template <LinkMode kMode>
bool WaitStart(jtag::JtagTap& tap, std::int32_t limit) {
  Clocks<kMode> clocks(tap);
  unsigned window = 0;
  std::int32_t count = 0;
  // Acknowledges restart the count; a target that never stops sending them must still let go.
  const std::int64_t bound = static_cast<std::int64_t>(limit) * kStartWaitBoundFactor;
  std::int64_t given = 0;
  while (count < limit && window != kStartPattern && given < bound) {
    const bool b = clocks.BeginWait();
    window = ((window << 1) | (b ? 1U : 0U)) & kWindowMask;
    if (window == kAckPattern) count = 0;
    ++count;
    ++given;
    // TDI stays 0: on for data bit 0 after a start, and the link's idle level after a time-out.
    clocks.EndWait(false);
  }
  return window == kStartPattern;
}

// `tdi_after`: what the checked link's last clock of the wait sets TDI to for what follows.
template <LinkMode kMode>
bool WaitAck(jtag::JtagTap& tap, std::int32_t limit, bool tdi_after) {
  Clocks<kMode> clocks(tap);
  unsigned window = 0;
  std::int32_t count = 0;
  while (count < limit && window != kAckPattern) {
    const bool b = clocks.BeginWait();
    window = ((window << 1) | (b ? 1U : 0U)) & kWindowMask;
    ++count;
    const bool last = count >= limit || window == kAckPattern;
    clocks.EndWait(last && tdi_after);
  }
  return window == kAckPattern;
}

template <LinkMode kMode>
bool ReceiveWithin(jtag::JtagTap& tap, std::int32_t limit, std::uint8_t& byte) {
  byte = 0;
  if (!WaitStart<kMode>(tap, limit)) return false;
  Clocks<kMode> clocks(tap);
  std::uint8_t value = 0;
  for (int i = 0; i < kBitsPerByte; ++i) {
    // Our acknowledge 1, 0 goes out on data bits 4 and 5, while the byte still comes in.
    if (clocks.Clock(i == kHostAckDataBit, true, i + 1 == kHostAckDataBit))
      value |= static_cast<std::uint8_t>(1U << i);
  }
  // The packet's stop bit is left to the next routine's first clock.
  byte = value;
  return true;
}

template <LinkMode kMode>
bool SendByte(jtag::JtagTap& tap, std::uint8_t byte) {
  Clocks<kMode> clocks(tap);
  const auto bit = [byte](int i) { return i < kBitsPerByte && ((byte >> i) & 1U) != 0; };
  // The exact link's idle bit; then the data packet's two leading 1s.
  if constexpr (kMode == LinkMode::kExact) clocks.Clock(false, false, true);
  clocks.Clock(true, false, true);
  clocks.Clock(true, false, bit(0));

  bool ack = false;
  unsigned window = 0;
  for (int i = 0; i < kBitsPerByte; ++i) {
    const bool b = clocks.Clock(bit(i), true, bit(i + 1));  // after d7: the stop bit, 0
    // Unlike the waits, the new bit enters before the shift: window 2 means "this bit 1, the one
    // before 0", so the acknowledge counts as soon as its leading 1 arrives.
    window = ((window | (b ? 1U : 0U)) << 1) & kWindowMask;
    if (window == kAckPattern) ack = true;
  }
  if constexpr (kMode == LinkMode::kExact) {
    if (!ack) ack = WaitAck<kMode>(tap, kAckWaitLimit, false);
    // The packet's stop bit, or, after a late acknowledge wait whose first clock was the stop
    // bit, one more idle bit.
    clocks.Clock(false, false, false);
  } else if (ack) {
    clocks.Clock(false, false, kTdiAfterSend);  // the stop bit
  } else {
    // The wait's first clock is the stop bit; the byte ends with the wait.
    ack = WaitAck<kMode>(tap, kAckWaitLimit, kTdiAfterSend);
  }
  return ack;
}

}  // namespace

bool DebugLink::WaitStartPattern(std::int32_t limit) {
  return Mode == LinkMode::kChecked ? WaitStart<LinkMode::kChecked>(tap_, limit)
                                    : WaitStart<LinkMode::kExact>(tap_, limit);
}

bool DebugLink::WaitAckPattern(std::int32_t limit) {
  return Mode == LinkMode::kChecked ? WaitAck<LinkMode::kChecked>(tap_, limit, false)
                                    : WaitAck<LinkMode::kExact>(tap_, limit, false);
}

bool DebugLink::LinkReceiveByte(std::uint8_t& byte) {
  return ReceiveByteWithin(ReceiveWaitLimit, byte);
}

bool DebugLink::ReceiveByteWithin(std::int32_t limit, std::uint8_t& byte) {
  return Mode == LinkMode::kChecked ? ReceiveWithin<LinkMode::kChecked>(tap_, limit, byte)
                                    : ReceiveWithin<LinkMode::kExact>(tap_, limit, byte);
}

bool DebugLink::LinkSendByte(std::uint8_t byte) {
  return Mode == LinkMode::kChecked ? SendByte<LinkMode::kChecked>(tap_, byte)
                                    : SendByte<LinkMode::kExact>(tap_, byte);
}

namespace {

template <LinkMode kMode>
bool SendWord(jtag::JtagTap& tap, std::uint32_t word) {
  // All four bytes go out even after one was not acknowledged.
  const bool r0 = SendByte<kMode>(tap, static_cast<std::uint8_t>(word));
  const bool r1 = SendByte<kMode>(tap, static_cast<std::uint8_t>(word >> 8));
  const bool r2 = SendByte<kMode>(tap, static_cast<std::uint8_t>(word >> 16));
  const bool r3 = SendByte<kMode>(tap, static_cast<std::uint8_t>(word >> 24));
  return r0 && r1 && r2 && r3;
}

}  // namespace

bool DebugLink::LinkSendWord(std::uint32_t word) {
  return Mode == LinkMode::kChecked ? SendWord<LinkMode::kChecked>(tap_, word)
                                    : SendWord<LinkMode::kExact>(tap_, word);
}

}  // namespace debuglink
