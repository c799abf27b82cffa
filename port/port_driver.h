// One way of reaching the parallel-port registers: Linux ppdev, direct I/O, or the simulated
// board. A driver is chosen once, when access is opened; afterwards every JTAG clock goes
// straight to the Out/In of its Registers().
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "port/port_registers.h"

namespace port {

class PortDriver : public PortRegisters {
 public:
  // Obtains access to the registers first..first+2 and, as far as this driver can reach them,
  // second..second+2. Returns false when access cannot be had; `why` then names the device or
  // range, the system's error text and the remedy, for the user.
  virtual bool Open(std::uint16_t first, std::uint16_t second, std::string& why) = 0;

  // True after a failed Open that found the port in use by another program: no other way of
  // reaching that port may then be tried, since it would drive lines someone else owns.
  virtual bool PortInUseElsewhere() const { return false; }

  // The data register the accesses really reach after a successful Open, where the driver
  // found it elsewhere than the `first` it was given (the kernel lists a port's real base);
  // nothing when they reach `first` itself.
  virtual std::optional<std::uint16_t> RealBase() const { return std::nullopt; }

  // Gives back exactly what Open granted. Returns false when part of it could not be released.
  virtual bool Close() = 0;

  // The hot path: one register write or read on a port Open granted, nothing else.
  void Out(std::uint16_t port, std::uint8_t value) override = 0;
  std::uint8_t In(std::uint16_t port) override = 0;

  // Where the accesses go after a successful Open, valid until Close: the driver itself, or a
  // cheaper path Open found (a claimed port granted direct I/O hands over its inb/outb), so
  // that no access pays a test of which way was taken.
  virtual PortRegisters& Registers() { return *this; }

  // One line saying how the port is reached (device, base address, data path), for a verbose
  // front end; meaningful after a successful Open. Empty from a driver that tells nothing.
  virtual std::string Describe() const { return {}; }
};

}  // namespace port
