// The direct data path of a port whose registers this thread was granted: each access is one
// out or in instruction on the port's own data or status register, whatever address the caller
// gives (the JTAG layer names LPT1 or LPT2; a PCI card sits wherever the system put it).
#pragma once

#include <cstdint>

#include "port/linux/port_io.h"
#include "port/port_registers.h"

namespace port {

class InOutRegisters final : public PortRegisters {
 public:
  InOutRegisters(std::uint16_t data, std::uint16_t status) : data_(data), status_(status) {}

  // Only with I/O permission for both registers: without it the instruction faults.
  void Out(std::uint16_t /*port*/, std::uint8_t value) override {
#if ZELVOK_HAS_PORT_IO
    outb(value, data_);
#else
    (void)value;
#endif
  }
  std::uint8_t In(std::uint16_t /*port*/) override {
#if ZELVOK_HAS_PORT_IO
    return inb(status_);
#else
    return kNoBus;
#endif
  }

 private:
  static constexpr std::uint8_t kNoBus = 0xFF;  // what a read with no I/O instructions gives

  std::uint16_t data_;
  std::uint16_t status_;
};

}  // namespace port
