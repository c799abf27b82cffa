// Port access by direct I/O: ioperm grants this thread the port registers and every register
// access is one in/out instruction. Needs root or CAP_SYS_RAWIO, and an x86 processor.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "port/io_permission.h"
#include "port/os_calls.h"
#include "port/port_driver.h"

namespace port {

// ioperm is asked only for ports below kIopermReach, the reach it has on every kernel. The
// second register block of a port lies above it; nothing ever reads or writes that block, so
// it stays ungranted rather than widening access with iopl.

class DirectIoDriver final : public PortDriver {
 public:
  explicit DirectIoDriver(OsCalls& os) : os_(os) {}
  ~DirectIoDriver() override;  // drops the ranges still granted
  DirectIoDriver(const DirectIoDriver&) = delete;
  DirectIoDriver& operator=(const DirectIoDriver&) = delete;

  // Grants first..first+2 and the part of second..second+2 below kIopermReach. On failure
  // nothing stays granted and `why` names the range, the error text and the remedy.
  bool Open(std::uint16_t first, std::uint16_t second, std::string& why) override;

  // Drops exactly the ranges Open granted, the second before the first; all are tried. False
  // when a drop failed. Nothing granted is true.
  bool Close() override;

  // One out or in instruction on a granted port.
  void Out(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t In(std::uint16_t port) override;

  // "direct I/O (inb/outb) on 0x378-0x37A, port not claimed through ppdev".
  std::string Describe() const override;

 private:
  struct Range {
    std::uint16_t from;
    std::uint16_t count;
  };
  bool Grant(Range range, std::string& why);

  OsCalls& os_;
  std::array<Range, 2> granted_{};  // in the order they were granted
  std::size_t granted_count_ = 0;
};

}  // namespace port
