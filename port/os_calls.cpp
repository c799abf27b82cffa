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

int OsCalls::OpenReadWrite(const std::string&, int&) {
  return ENOSYS;
}
int OsCalls::LockExclusive(int) {
  return ENOSYS;
}
int OsCalls::ClaimPort(int, std::chrono::milliseconds) {
  return ENOSYS;
}
int OsCalls::ReleasePort(int) {
  return ENOSYS;
}
int OsCalls::CloseFd(int) {
  return ENOSYS;
}
int OsCalls::Exists(const std::string&) {
  return ENOSYS;
}
int OsCalls::Ioperm(std::uint16_t, std::uint16_t, bool) {
  return ENOSYS;
}
int OsCalls::Iopl(int) {
  return ENOSYS;
}
int OsCalls::ReadTextFile(const std::string&, std::string&) {
  return ENOSYS;
}
std::unique_ptr<PortRegisters> OsCalls::MakePpdevRegisters(int) {
  return std::make_unique<NoDirectRegisters>();
}
std::unique_ptr<PortRegisters> OsCalls::MakeDirectRegisters(std::uint16_t, std::uint16_t) {
  return std::make_unique<NoDirectRegisters>();
}
std::vector<std::string> OsCalls::ModuleDirectories() {
  return {};
}
int OsCalls::OpenModule(const std::string&, SystemHandle&) {
  return ENOSYS;
}
void* OsCalls::FindExport(SystemHandle, const char*) {
  return nullptr;
}
void OsCalls::CloseModule(SystemHandle) {}
int OsCalls::LockName(const std::string&, SystemHandle&) {
  return ENOSYS;
}
void OsCalls::UnlockName(SystemHandle) {}
std::optional<std::uint16_t> OsCalls::PortResourceBase(const char*) {
  return std::nullopt;
}

}  // namespace port
