#include "port/lpt_port.h"

#include "port/failure_reason.h"
#include "port/os_calls.h"

namespace port {
namespace {

// Stands in whenever no access is held, so that a stray PortIn/PortOut touches nothing.
class NoPortDriver final : public PortDriver {
 public:
  // What an ISA bus returns where no device answers: every line high.
  static constexpr std::uint8_t kFloatingBus = 0xFF;

  bool Open(std::uint16_t, std::uint16_t, std::string&) override { return false; }
  bool Close() override { return true; }
  void Out(std::uint16_t, std::uint8_t) override {}
  std::uint8_t In(std::uint16_t) override { return kFloatingBus; }
};

PortDriver& NoPort() {
  static NoPortDriver driver;
  return driver;
}

}  // namespace

bool AccessMustBeObtained(const std::string& family) {
  return family == kOsFamilyNt || family == kOsFamilyLinux;
}

LptPort::LptPort(DriverFactory make_drivers)
    : make_drivers_(std::move(make_drivers)), active_(&NoPort()) {}

LptPort::~LptPort() {
  if (held_) held_->Close();
}

std::string LptPort::GetOsFamily() const {
  return SystemOsFamily();
}

std::unique_ptr<PortDriver> LptPort::OpenWithAnyDriver(std::uint16_t first, std::uint16_t second) {
  for (auto& driver : make_drivers_()) {
    std::string why;
    if (driver->Open(first, second, why)) {
      last_open_failures_.clear();  // a driver tried before this one is no failure of the open
      return std::move(driver);
    }
    last_open_failures_.push_back(why);
    if (driver->PortInUseElsewhere()) break;  // never drive a port someone else owns
  }
  if (last_open_failures_.empty()) {
    last_open_failures_.push_back("no port driver to try for the port at " + PortHex(first));
  }
  return nullptr;
}

bool LptPort::OpenPortAccess(std::uint16_t first, std::uint16_t second) {
  last_open_failures_.clear();
  // A second open of the port held would claim it twice; it is granted already.
  if (held_ && first == held_base_) return true;
  std::unique_ptr<PortDriver> opened = OpenWithAnyDriver(first, second);
  if (!opened) return false;
  // The old access is given back only now that the new one is held.
  if (held_) held_->Close();
  held_ = std::move(opened);
  active_ = &held_->Registers();
  held_base_ = first;
  return true;
}

bool LptPort::ClosePortAccess(std::uint16_t /*first*/, std::uint16_t /*second*/) {
  // What is given back is what is held: the caller's PortBase may name another port by now.
  if (!held_) return false;
  active_ = &NoPort();
  const bool released = held_->Close();
  held_.reset();
  held_base_ = 0;
  return released;
}

std::uint16_t LptPort::RealBase() const {
  if (!held_) return 0;
  return held_->RealBase().value_or(held_base_);
}

std::string LptPort::AccessDescription() const {
  return held_ ? held_->Describe() : std::string();
}

bool LptPort::FollowPortBase(std::uint16_t base) {
  // OpenPortAccess keeps the port held as it is, and the old one until the new one is had.
  return OpenPortAccess(base, static_cast<std::uint16_t>(base + kSecondBlockOffset));
}

std::vector<std::unique_ptr<PortDriver>> MakeNoDrivers() {
  return {};
}

}  // namespace port
