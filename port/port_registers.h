// The two registers the cable uses, as the hot path reaches them: every JTAG clock is a few
// writes of the data register and at most one read of the status register, straight into one
// of these with nothing in between.
#pragma once

#include <cstdint>

namespace port {

class PortRegisters {
 public:
  virtual ~PortRegisters() = default;

  // One register write or read, nothing else: no checks, no allocation, no logging. What
  // `port` means is the implementation's: the register at that address, or, for a way that
  // knows the port's real registers, the data register (Out) and status register (In) whatever
  // address is given.
  virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint8_t In(std::uint16_t port) = 0;

  // The data register to 0, so TCK and TRST (and TMS, TDI) go low, with the one access this
  // path makes: an out instruction or one ioctl, both safe inside a signal handler. For the
  // program's forced end, when it may not wait for the next safe point. `data_register` is
  // the address Out is given for the data register.
  virtual void DropLines(std::uint16_t data_register) { Out(data_register, kAllLinesLow); }

  static constexpr std::uint8_t kAllLinesLow = 0x00;
};

}  // namespace port
