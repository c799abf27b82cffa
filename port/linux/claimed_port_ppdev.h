// The ppdev part of ClaimedPortDriver: the port's /dev/parportN opened, locked and claimed, so
// that the kernel keeps the lp driver and every other program off the port, and the data path
// of one ioctl per access that the claimed port keeps whenever direct I/O is refused. Needs
// membership of the `lp` group (or root) and the ppdev module; no privilege for raw I/O.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "port/lpt_table.h"
#include "port/os_calls.h"
#include "port/port_registers.h"

namespace port {

// How long the claim waits for a port another program has claimed: the kernel would wait
// until that program lets go, however long that is.
constexpr std::chrono::milliseconds kClaimWaitLimit{3000};

class PpdevClaim final : public PortRegisters {
 public:
  explicit PpdevClaim(LinuxCalls& os) : os_(os) {}
  ~PpdevClaim() override;  // gives back a claim still held
  PpdevClaim(const PpdevClaim&) = delete;
  PpdevClaim& operator=(const PpdevClaim&) = delete;

  // Opens the device of the port whose usual data register is `first`, locks it and claims
  // the port. On failure nothing stays open and `why` names the device, the error text and
  // whether the port or the permission is missing, or who holds the port. Once the device is
  // open and locked, every refusal of the claim means that the port is held elsewhere
  // (PortInUseElsewhere): exclusively, for longer than kClaimWaitLimit, or while a signal
  // stopped the wait.
  bool Open(std::uint16_t first, std::string& why);

  // Releases the claim, then closes the device; both are tried. False when either failed.
  // Nothing to give back (never opened, or closed already) is true.
  bool Close();

  // Data register write (PPWDATA) and status register read (PPRSTATUS) on the held device,
  // whatever the register address given: those are the only two registers the cable uses.
  void Out(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t In(std::uint16_t port) override;

  // After an Open that found the device locked or the port held by another program.
  bool PortInUseElsewhere() const { return in_use_elsewhere_; }

  // The claimed port's row; null while nothing is claimed.
  const LptEntry* Claimed() const { return claimed_; }

  // "/dev/parport0 claimed, data through ppdev ioctls"; empty while nothing is claimed.
  std::string Describe() const;

 private:
  // The reason for a claim refused with `error` after the open and the lock succeeded.
  std::string ClaimRefusal(const LptEntry& lpt, int error);

  LinuxCalls& os_;
  int fd_ = -1;                          // the claimed device, or -1
  std::unique_ptr<PortRegisters> data_;  // its data path, while claimed
  const LptEntry* claimed_ = nullptr;    // its port, while claimed
  bool in_use_elsewhere_ = false;
};

}  // namespace port
