// Port access through a ppdev claim with a direct data path, the first way tried. The port's
// /dev/parportN is opened and claimed by its PpdevClaim, so the kernel keeps the lp driver and
// every other program off the port; then the port's real base address is read from procfs and
// I/O permission asked for its three registers. When it is granted, each register access is
// one in/out instruction on that base with no system call, at the speed of the port itself;
// when it is refused, the same claim carries on with one ppdev ioctl per access.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "port/linux/claimed_port_ppdev.h"
#include "port/linux/io_permission.h"
#include "port/os_calls.h"
#include "port/port_driver.h"

namespace port {

class ClaimedPortDriver final : public PortDriver {
 public:
  explicit ClaimedPortDriver(LinuxCalls& os) : os_(os), claim_(os), permission_(os) {}
  ~ClaimedPortDriver() override;  // gives back what is still held, in Close's order
  ClaimedPortDriver(const ClaimedPortDriver&) = delete;
  ClaimedPortDriver& operator=(const ClaimedPortDriver&) = delete;

  // Opens, locks and claims the device of `first` as PpdevClaim::Open does, with each of its
  // refusals and reasons (and PortInUseElsewhere after a busy device or port); nothing stays
  // open then. Once claimed, reads the base from the port's base-addr file (`first`, the
  // LPT's usual base, when the file is missing or malformed) and asks for I/O permission on
  // base..base+2. A refused permission is no failure: the claim is kept, data goes by ioctls.
  bool Open(std::uint16_t first, std::uint16_t second, std::string& why) override;

  // Gives the I/O permission back first, then releases the claim and closes the device. Each
  // step is tried even when one before it failed; false when any failed. Nothing held: true.
  bool Close() override;

  // The data register write and status register read of the port Open found, whatever address
  // is given, through Registers(): for callers that hold the driver itself.
  void Out(std::uint16_t port, std::uint8_t value) override { registers_->Out(port, value); }
  std::uint8_t In(std::uint16_t port) override { return registers_->In(port); }

  // After Open: one outb/inb on the base when permission was granted, else the claim's ioctls.
  PortRegisters& Registers() override { return *registers_; }

  bool PortInUseElsewhere() const override { return claim_.PortInUseElsewhere(); }

  // The base Open found, while the port is claimed.
  std::optional<std::uint16_t> RealBase() const override { return base_; }

  // The device, the base and where it came from, and the data path, e.g. "/dev/parport0
  // claimed, base 0x378 from /proc/sys/dev/parport/parport0/base-addr, direct I/O (inb/outb,
  // ioperm)" or "..., data through ppdev ioctls (ioperm on 0x378-0x37A refused: ...)".
  // Empty while nothing is claimed.
  std::string Describe() const override { return description_; }

 private:
  LinuxCalls& os_;
  PpdevClaim claim_;
  IoPermission permission_;
  std::unique_ptr<PortRegisters> direct_;  // the inb/outb path while permission is held
  PortRegisters* registers_ = &claim_;     // direct_ or the claim's ioctls; never null
  std::optional<std::uint16_t> base_;      // while claimed
  std::string description_;                // made by Open
};

}  // namespace port
