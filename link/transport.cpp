// Byte framing of the debug link on the Shift-DR bit stream.
#include "link/debug_link.h"

namespace debuglink {
namespace {

// The last three received bits, oldest in bit 2. Each routine starts as if three 0s had come.
constexpr unsigned kWindowMask = 0x7;
constexpr unsigned kStartPattern = 0x3;  // 0, 1, 1: idle, then a data packet's two leading 1s
constexpr unsigned kAckPattern = 0x2;    // 0, 1, 0: idle, then an acknowledge packet
constexpr int kBitsPerByte = 8;
constexpr int kHostAckDataBit = 4;  // our acknowledge's 1 rides on the clock of data bit 4

}  // namespace

bool DebugLink::WaitStartPattern(std::int32_t limit) {
  unsigned window = 0;
  std::int32_t count = 0;
  // Acknowledges restart the count; a target that never stops sending them must still let go.
  const std::int64_t bound = static_cast<std::int64_t>(limit) * kStartWaitBoundFactor;
  std::int64_t clocks = 0;
  while (count < limit && window != kStartPattern && clocks < bound) {
    const bool b = tap_.JtagClock(false, false, true);
    window = ((window << 1) | (b ? 1U : 0U)) & kWindowMask;
    if (window == kAckPattern) count = 0;
    ++count;
    ++clocks;
  }
  return window == kStartPattern;
}

bool DebugLink::WaitAckPattern(std::int32_t limit) {
  unsigned window = 0;
  std::int32_t count = 0;
  while (count < limit && window != kAckPattern) {
    const bool b = tap_.JtagClock(false, false, true);
    window = ((window << 1) | (b ? 1U : 0U)) & kWindowMask;
    ++count;
  }
  return window == kAckPattern;
}

bool DebugLink::LinkReceiveByte(std::uint8_t& byte) {
  return ReceiveByteWithin(ReceiveWaitLimit, byte);
}

bool DebugLink::ReceiveByteWithin(std::int32_t limit, std::uint8_t& byte) {
  byte = 0;
  if (!WaitStartPattern(limit)) return false;
  std::uint8_t value = 0;
  for (int i = 0; i < kBitsPerByte; ++i) {
    // Our acknowledge 1, 0 goes out on data bits 4 and 5, while the byte still comes in.
    if (tap_.JtagClock(false, i == kHostAckDataBit, true))
      value |= static_cast<std::uint8_t>(1U << i);
  }
  // The packet's stop bit is left to the next routine's first clock.
  byte = value;
  return true;
}

bool DebugLink::LinkSendByte(std::uint8_t byte) {
  // An idle bit, then the data packet's two leading 1s.
  tap_.JtagClock(false, false, false);
  tap_.JtagClock(false, true, false);
  tap_.JtagClock(false, true, false);

  bool ack = false;
  unsigned window = 0;
  for (int i = 0; i < kBitsPerByte; ++i) {
    const bool b = tap_.JtagClock(false, ((byte >> i) & 1U) != 0, true);
    // Unlike the waits, the new bit enters before the shift: window 2 means "this bit 1, the one
    // before 0", so the acknowledge counts as soon as its leading 1 arrives.
    window = ((window | (b ? 1U : 0U)) << 1) & kWindowMask;
    if (window == kAckPattern) ack = true;
  }
  if (!ack) ack = WaitAckPattern(kAckWaitLimit);
  // The packet's stop bit, or, after a late acknowledge wait whose first clock was the stop
  // bit, one more idle bit.
  tap_.JtagClock(false, false, false);
  return ack;
}

bool DebugLink::LinkSendWord(std::uint32_t word) {
  // All four bytes go out even after one was not acknowledged.
  const bool r0 = LinkSendByte(static_cast<std::uint8_t>(word));
  const bool r1 = LinkSendByte(static_cast<std::uint8_t>(word >> 8));
  const bool r2 = LinkSendByte(static_cast<std::uint8_t>(word >> 16));
  const bool r3 = LinkSendByte(static_cast<std::uint8_t>(word >> 24));
  return r0 && r1 && r2 && r3;
}

}  // namespace debuglink
