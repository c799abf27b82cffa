// Port access by direct I/O, for a port ppdev cannot give: I/O permission for the port's
// registers, and every register access one in/out instruction. Needs root or CAP_SYS_RAWIO,
// and an x86 processor. Nothing keeps another driver off the port, so this way never takes
// registers the kernel has as a port of its own while that port's ppdev device exists: such a
// port is reached only through its claim.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "port/linux/io_permission.h"
#include "port/os_calls.h"
#include "port/port_driver.h"

namespace port {

// ioperm is asked only for ports below kIopermReach, the reach it has on every kernel. The
// second register block of a port lies above it; nothing ever reads or writes that block, so
// it stays ungranted rather than widening access with iopl.

class DirectIoDriver final : public PortDriver {
 public:
  explicit DirectIoDriver(LinuxCalls& os) : os_(os), first_block_(os), second_block_(os) {}
  ~DirectIoDriver() override;  // drops the ranges still granted
  DirectIoDriver(const DirectIoDriver&) = delete;
  DirectIoDriver& operator=(const DirectIoDriver&) = delete;

  // The port's base is the one its base-addr file lists, else `first`; `second` moves with it.
  // Refuses, touching nothing, registers that a port the kernel lists covers while that port's
  // ppdev device exists. Otherwise grants base..base+2 and the part of the second block below
  // kIopermReach. On failure nothing stays granted and `why` names the range, the error text
  // and the remedy.
  bool Open(std::uint16_t first, std::uint16_t second, std::string& why) override;

  // Drops exactly the ranges Open granted, the second before the first; both are tried. False
  // when a drop failed. Nothing granted is true.
  bool Close() override;

  // One out or in instruction on the data or status register of the port Open granted,
  // whatever address is given, through Registers(); nothing at all while none is granted.
  void Out(std::uint16_t port, std::uint8_t value) override {
    if (direct_) direct_->Out(port, value);
  }
  std::uint8_t In(std::uint16_t port) override {
    return direct_ ? direct_->In(port) : kFloatingBus;
  }
  PortRegisters& Registers() override { return direct_ ? *direct_ : *this; }

  // The base granted, while granted.
  std::optional<std::uint16_t> RealBase() const override { return base_; }

  // "direct I/O (inb/outb) on 0x378-0x37A, port not claimed through ppdev".
  std::string Describe() const override;

 private:
  static constexpr std::uint8_t kFloatingBus = 0xFF;  // what a read reaching no port gives

  LinuxCalls& os_;
  IoPermission first_block_;
  IoPermission second_block_;
  std::unique_ptr<PortRegisters> direct_;  // the inb/outb path while granted
  std::optional<std::uint16_t> base_;      // while granted
  std::string where_;                      // where the base came from, for Describe
};

}  // namespace port
