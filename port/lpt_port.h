// Parallel-port access: which OS family we run on, obtaining and giving back access to the
// port registers, and the one-byte reads and writes every JTAG clock is built on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "port/lpt_table.h"
#include "port/port_driver.h"

namespace port {

constexpr std::uint16_t kStatusOffset = 1;           // status register, carries TDO
constexpr std::uint16_t kControlOffset = 2;          // control register, granted but never used
constexpr std::uint16_t kSecondBlockOffset = 0x400;  // ECP block, granted but never used

// OS family texts. Only kOsFamilyNt and kOsFamilyLinux mean "access must be obtained".
inline constexpr const char* kOsFamilyNt = "Windows NT o superior";
inline constexpr const char* kOsFamily9x = "Windows ME, 98 o 95";
inline constexpr const char* kOsFamilyLinux = "Linux";

// True for the families on which a process must be granted port access before touching it.
bool AccessMustBeObtained(const std::string& family);

// The module state of the port layer and its routines. One per program; tests make their own.
class LptPort {
 public:
  // Makes a fresh set of drivers, in the order they are tried (ppdev before direct I/O), each
  // time a port's access is obtained; the one that opens is kept until it is given back.
  using DriverFactory = std::function<std::vector<std::unique_ptr<PortDriver>>()>;
  explicit LptPort(DriverFactory make_drivers);
  ~LptPort();
  LptPort(const LptPort&) = delete;
  LptPort& operator=(const LptPort&) = delete;

  std::uint16_t PortBase = kLpt1Base;  // data register of the selected port
  bool PortReady = false;              // access available; set at start-up

  // The OS family text: kOsFamilyNt on Windows of the NT family, kOsFamilyLinux on Linux.
  std::string GetOsFamily() const;

  // Grants access to first..first+2 and second..second+2 through the first driver that can.
  // Returns false when none can, holding what it held; LastOpenFailures then has the reason of
  // every driver tried. When `first` is the port held already, returns true and changes
  // nothing. Writes nothing anywhere: the front ends report the reasons under their own name.
  bool OpenPortAccess(std::uint16_t first, std::uint16_t second);

  // Why the last open failed, one line per driver tried, in order (or one line saying there
  // was no driver to try); empty after an open that succeeded. Cleared at each open.
  const std::vector<std::string>& LastOpenFailures() const { return last_open_failures_; }

  // Gives back what is held now, whatever port it was granted for. Returns false when nothing
  // was held or the release failed.
  bool ClosePortAccess(std::uint16_t first, std::uint16_t second);

  // Makes access follow the port choice: when `base` is not the port held, obtains `base` and
  // then releases the old one. Returns false, holding what it held, when `base` cannot be had.
  bool FollowPortBase(std::uint16_t base);

  // The port whose access is held, or 0 when none.
  std::uint16_t HeldBase() const { return held_base_; }

  // The data register the held port's accesses really reach: the base the kernel lists for
  // it where the way taken found one, else HeldBase(); 0 when none is held.
  std::uint16_t RealBase() const;

  // How the port held is reached, as its driver says it in one line (e.g. "/dev/parport0
  // claimed, base 0x378 from ..., direct I/O (inb/outb, ioperm)"); empty when none is held.
  std::string AccessDescription() const;

  // One byte in or out; only on a port whose access is held. No checks: the hot path, one
  // virtual call into the data path the held driver chose when it opened.
  std::uint8_t PortIn(std::uint16_t port) { return active_->In(port); }
  void PortOut(std::uint16_t port, std::uint8_t value) { active_->Out(port, value); }

  // The data path PortIn and PortOut use now, for a signal handler's last DropLines. It
  // changes when access is obtained or given back.
  PortRegisters& ActiveRegisters() { return *active_; }

 private:
  std::unique_ptr<PortDriver> OpenWithAnyDriver(std::uint16_t first, std::uint16_t second);

  DriverFactory make_drivers_;
  std::unique_ptr<PortDriver> held_;  // the driver whose access is held, or null
  PortRegisters* active_;  // never null: held_'s Registers(), or a driver that touches nothing
  std::uint16_t held_base_ = 0;
  std::vector<std::string> last_open_failures_;
};

// No drivers at all: every open fails, and LastOpenFailures says so.
std::vector<std::unique_ptr<PortDriver>> MakeNoDrivers();

}  // namespace port
