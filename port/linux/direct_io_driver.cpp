#include "port/linux/direct_io_driver.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "port/failure_reason.h"
#include "port/linux/parport_base.h"
#include "port/lpt_port.h"
#include "port/lpt_table.h"

namespace port {
namespace {

const char* RemedyFor(int error) {
  switch (error) {
    case EINVAL:
      return "these ports are beyond what ioperm can grant";
    case ENOSYS:
    case EIO:
      return "this kernel or processor offers no direct port I/O (ioperm)";
    default:  // EPERM above all: the privilege is missing
      return "permission missing: direct I/O needs root or CAP_SYS_RAWIO";
  }
}

bool Overlap(std::uint16_t a, std::uint16_t b) {
  return a < b + kRegistersPerBlock && b < a + kRegistersPerBlock;
}

}  // namespace

DirectIoDriver::~DirectIoDriver() {
  Close();
}

bool DirectIoDriver::Open(std::uint16_t first, std::uint16_t second, std::string& why) {
  Close();
  // What the kernel lists of each port, read once.
  std::array<std::optional<std::uint16_t>, kLptTable.size()> listed;
  for (std::size_t i = 0; i < kLptTable.size(); ++i)
    listed[i] = ReadBaseAddr(os_, kLptTable[i].base_addr_file).base;

  std::uint16_t base = first;
  where_.clear();
  for (std::size_t i = 0; i < kLptTable.size(); ++i) {
    if (kLptTable[i].usual_base != first || !listed[i]) continue;
    base = *listed[i];
    where_ = std::string(" (base from ") + kLptTable[i].base_addr_file + ")";
  }
  // The kernel numbers its ports from parport0 on without gaps (a port unplugged aside), so
  // when a row's port is not listed, no port of a higher number is: the table's rows are all
  // the ports that can cover the registers asked for.
  for (std::size_t i = 0; i < kLptTable.size(); ++i) {
    const LptEntry& lpt = kLptTable[i];
    if (!listed[i] || !Overlap(base, *listed[i]) || os_.Exists(lpt.device) != 0) continue;
    why = "no direct I/O to ports " + PortRangeHex(base, kRegistersPerBlock) +
          ": the kernel has them as its port " + lpt.device + " (" + lpt.name +
          "), which is reached only by claiming that device";
    return false;
  }

  std::string refused;
  if (const int error = first_block_.Grant(base, kRegistersPerBlock, refused); error != 0) {
    why = FailureReason("cannot get direct I/O to ports " + PortRangeHex(base, kRegistersPerBlock),
                        error, RemedyFor(error));
    return false;
  }
  const auto moved_second = static_cast<std::uint16_t>(second - first + base);
  const unsigned second_end = std::min<unsigned>(moved_second + kRegistersPerBlock, kIopermReach);
  if (moved_second < second_end) {
    const auto count = static_cast<std::uint16_t>(second_end - moved_second);
    if (const int error = second_block_.Grant(moved_second, count, refused); error != 0) {
      why = FailureReason("cannot get direct I/O to ports " + PortRangeHex(moved_second, count),
                          error, RemedyFor(error));
      first_block_.Drop();
      return false;
    }
  }
  direct_ = os_.MakeDirectRegisters(base, static_cast<std::uint16_t>(base + kStatusOffset));
  base_ = base;
  return true;
}

bool DirectIoDriver::Close() {
  // No access may reach the instructions once the permission is gone: they would fault.
  direct_.reset();
  base_.reset();
  const bool second_dropped = second_block_.Drop();
  const bool first_dropped = first_block_.Drop();
  return second_dropped && first_dropped;
}

std::string DirectIoDriver::Describe() const {
  if (!base_) return {};
  const std::string means = first_block_.MeansText();
  return "direct I/O (inb/outb" + (means == "ioperm" ? std::string() : ", " + means) + ") on " +
         PortRangeHex(*base_, kRegistersPerBlock) + where_ + ", port not claimed through ppdev";
}

}  // namespace port
