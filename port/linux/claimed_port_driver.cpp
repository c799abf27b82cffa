#include "port/linux/claimed_port_driver.h"

#include "port/failure_reason.h"
#include "port/linux/parport_base.h"
#include "port/lpt_port.h"

namespace port {

ClaimedPortDriver::~ClaimedPortDriver() {
  Close();
}

bool ClaimedPortDriver::Open(std::uint16_t first, std::uint16_t /*second*/, std::string& why) {
  Close();
  if (!claim_.Open(first, why)) return false;

  const LptEntry& lpt = *claim_.Claimed();
  const BaseAddrReading reading = ReadBaseAddr(os_, lpt.base_addr_file);
  const std::uint16_t base = reading.base.value_or(first);
  const std::string where = reading.base ? std::string("from ") + lpt.base_addr_file
                                         : "assumed (" + reading.trouble + ")";

  std::string refused;
  std::string data_path;
  if (permission_.Grant(base, kRegistersPerBlock, refused) == 0) {
    direct_ = os_.MakeDirectRegisters(base, static_cast<std::uint16_t>(base + kStatusOffset));
    registers_ = direct_.get();
    data_path = "direct I/O (inb/outb, " + permission_.MeansText() + ")";
  } else {
    data_path = "data through ppdev ioctls (" + refused + ")";
  }
  base_ = base;
  description_ =
      std::string(lpt.device) + " claimed, base " + PortHex(base) + " " + where + ", " + data_path;
  return true;
}

bool ClaimedPortDriver::Close() {
  // No access may reach the direct path once the permission is gone: the instruction faults.
  registers_ = &claim_;
  direct_.reset();
  const bool dropped = permission_.Drop();
  const bool released = claim_.Close();
  base_.reset();
  description_.clear();
  return dropped && released;
}

}  // namespace port
