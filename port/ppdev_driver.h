// Port access through the Linux ppdev driver: the port's /dev/parportN is opened and claimed,
// and every register access is one ioctl on it. Needs membership of the `lp` group (or root)
// and the ppdev module; no privilege for raw I/O. ClaimedPortDriver takes its claim from here,
// and its data path too whenever direct I/O is refused.
#pragma once

#include <cstdint>
#include <string>

#include "port/os_calls.h"
#include "port/port_driver.h"

namespace port {

inline constexpr const char* kLpt1Device = "/dev/parport0";  // the port at kLpt1Base
inline constexpr const char* kLpt2Device = "/dev/parport1";  // the port at kLpt2Base

// The ppdev device of the port whose data register is at `base`, or null when there is none.
const char* PpdevDeviceFor(std::uint16_t base);

class PpdevDriver final : public PortDriver {
 public:
  explicit PpdevDriver(OsCalls& os) : os_(os) {}
  ~PpdevDriver() override;  // gives back a claim still held
  PpdevDriver(const PpdevDriver&) = delete;
  PpdevDriver& operator=(const PpdevDriver&) = delete;

  // Opens the device of `first` and claims the port; the kernel then owns every register of
  // the port for us, so `second` needs nothing of its own. On failure nothing stays open and
  // `why` names the device, the error text and whether the port or the permission is missing.
  bool Open(std::uint16_t first, std::uint16_t second, std::string& why) override;

  // Releases the claim, then closes the device; both are tried. False when either failed.
  // Nothing to give back (never opened, or closed already) is true.
  bool Close() override;

  // Data register write (PPWDATA) and status register read (PPRSTATUS) on the held device,
  // whatever the register address given: those are the only two registers the cable uses.
  void Out(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t In(std::uint16_t port) override;

  // After an Open that found the device locked or the port claimed by another program.
  bool PortInUseElsewhere() const override { return in_use_elsewhere_; }

  // "/dev/parport0 claimed, data through ppdev ioctls"; empty while nothing is claimed.
  std::string Describe() const override;

 private:
  OsCalls& os_;
  int fd_ = -1;                   // the claimed device, or -1
  const char* device_ = nullptr;  // its path, while claimed
  bool in_use_elsewhere_ = false;
};

}  // namespace port
