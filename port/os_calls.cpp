#include "port/os_calls.h"

#include <cerrno>

namespace port {
namespace {

// The data path of a system without it: touches nothing.
class NoDirectRegisters final : public PortRegisters {
 public:
  static constexpr std::uint8_t kNoBus = 0xFF;  // what a read with no I/O instructions gives
  void Out(std::uint16_t, std::uint8_t) override {}
  std::uint8_t In(std::uint16_t) override { return kNoBus; }
};

}  // namespace

int LinuxCalls::OpenReadWrite(const std::string&, int&) {
  return ENOSYS;
}
int LinuxCalls::LockExclusive(int) {
  return ENOSYS;
}
int LinuxCalls::ClaimPort(int, std::chrono::milliseconds) {
  return ENOSYS;
}
int LinuxCalls::ReleasePort(int) {
  return ENOSYS;
}
int LinuxCalls::CloseFd(int) {
  return ENOSYS;
}
int LinuxCalls::Exists(const std::string&) {
  return ENOSYS;
}
int LinuxCalls::Ioperm(std::uint16_t, std::uint16_t, bool) {
  return ENOSYS;
}
int LinuxCalls::Iopl(int) {
  return ENOSYS;
}
int LinuxCalls::ReadTextFile(const std::string&, std::string&) {
  return ENOSYS;
}
std::unique_ptr<PortRegisters> LinuxCalls::MakePpdevRegisters(int) {
  return std::make_unique<NoDirectRegisters>();
}
std::unique_ptr<PortRegisters> LinuxCalls::MakeDirectRegisters(std::uint16_t, std::uint16_t) {
  return std::make_unique<NoDirectRegisters>();
}
std::vector<std::string> WindowsCalls::ModuleDirectories() {
  return {};
}
int WindowsCalls::OpenModule(const std::string&, SystemHandle&) {
  return ENOSYS;
}
void* WindowsCalls::FindExport(SystemHandle, const char*) {
  return nullptr;
}
void WindowsCalls::CloseModule(SystemHandle) {}
int WindowsCalls::LockName(const std::string&, SystemHandle&) {
  return ENOSYS;
}
void WindowsCalls::UnlockName(SystemHandle) {}
int WindowsCalls::ModuleExists(const std::string&) {
  return ENOSYS;
}
std::optional<std::uint16_t> WindowsCalls::PortResourceBase(const char*) {
  return std::nullopt;
}

}  // namespace port
