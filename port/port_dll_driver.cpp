#include "port/port_dll_driver.h"

#include <cerrno>
#include <vector>

#include "port/failure_reason.h"
#include "port/lpt_port.h"
#include "port/lpt_table.h"

namespace port {
namespace {

// The DLLs' exports as they are declared: BOOL is an int, WORD and BYTE unsigned.
using Out32Call = void(ZELVOK_PORT_DLL_CALL*)(short port, short value);
using Inp32Call = short(ZELVOK_PORT_DLL_CALL*)(short port);
using WriteIoPortByteCall = void(ZELVOK_PORT_DLL_CALL*)(std::uint16_t port, std::uint8_t value);
using ReadIoPortByteCall = std::uint8_t(ZELVOK_PORT_DLL_CALL*)(std::uint16_t port);
using OpenCall = int(ZELVOK_PORT_DLL_CALL*)();
using CloseCall = void(ZELVOK_PORT_DLL_CALL*)();

inline constexpr const char* kLockPrefix = "Global\\ZelvokJtagPort";
inline constexpr const char* kFromPortsClass = "from the system's Ports class";

// Touches nothing: the registers of a driver that holds no DLL.
class NoDllRegisters final : public PortRegisters {
 public:
  static constexpr std::uint8_t kFloatingBus = 0xFF;  // what a read reaching no port gives
  void Out(std::uint16_t, std::uint8_t) override {}
  std::uint8_t In(std::uint16_t) override { return kFloatingBus; }
};

NoDllRegisters& NoDll() {
  static NoDllRegisters registers;
  return registers;
}

// inpout takes the port and the value as signed shorts; it uses their 16 and 8 low bits.
class InpOutRegisters final : public PortRegisters {
 public:
  InpOutRegisters(Out32Call out, Inp32Call in, std::uint16_t data, std::uint16_t status)
      : out_(out), in_(in), data_(static_cast<short>(data)), status_(static_cast<short>(status)) {}
  void Out(std::uint16_t, std::uint8_t value) override { out_(data_, static_cast<short>(value)); }
  std::uint8_t In(std::uint16_t) override { return static_cast<std::uint8_t>(in_(status_)); }

 private:
  Out32Call out_;
  Inp32Call in_;
  short data_;
  short status_;
};

class WinRing0Registers final : public PortRegisters {
 public:
  WinRing0Registers(WriteIoPortByteCall out, ReadIoPortByteCall in, std::uint16_t data,
                    std::uint16_t status)
      : out_(out), in_(in), data_(data), status_(status) {}
  void Out(std::uint16_t, std::uint8_t value) override { out_(data_, value); }
  std::uint8_t In(std::uint16_t) override { return in_(status_); }

 private:
  WriteIoPortByteCall out_;
  ReadIoPortByteCall in_;
  std::uint16_t data_;
  std::uint16_t status_;
};

template <typename Call>
Call ExportAs(void* address) {
  return reinterpret_cast<Call>(address);
}

std::string PortLabel(std::uint16_t first, std::uint16_t base) {
  const LptEntry* lpt = FindLpt(first);
  const std::string name = lpt != nullptr ? lpt->name : "the port";
  return name + " (" + PortHex(base) + ")";
}

std::string Places(const std::vector<std::string>& directories) {
  std::string text;
  for (std::size_t i = 0; i < directories.size(); ++i) {
    if (i > 0) text += i + 1 == directories.size() ? " or " : ", ";
    text += directories[i];
  }
  return text.empty() ? std::string("no directory") : text;
}

std::string DllNames() {
  std::string text;
  for (std::size_t i = 0; i < kPortDlls.size(); ++i) {
    if (i > 0) text += " nor ";
    text += kPortDlls[i].file;
  }
  return text;
}

// The one reason for a port no DLL could serve: both names, where they were looked for, what
// each one found said, and whose job the install is.
std::string NoDllReason(const std::string& label, const std::vector<std::string>& directories,
                        const std::string& problems) {
  std::string text = "no port-I/O driver for " + label + ": neither " + DllNames() +
                     " could be used from " + Places(directories);
  if (!problems.empty()) text += " (" + problems + ")";
  return text +
         "; Zelvok Jtag ships neither: install one of them with its driver, as its maker "
         "describes, beside the program or in the system directory, then run again";
}

}  // namespace

std::string PortLockName(std::uint16_t base) {
  return kLockPrefix + PortHex(base);
}

PortDllDriver::~PortDllDriver() {
  Close();
}

bool PortDllDriver::Bind(const PortDll& dll, SystemHandle module, std::uint16_t base,
                         std::string& problem) {
  void* const out = os_.FindExport(module, dll.out_export);
  void* const in = os_.FindExport(module, dll.in_export);
  void* const open = os_.FindExport(module, dll.open_export);
  void* const close = dll.close_export ? os_.FindExport(module, dll.close_export) : nullptr;
  for (const auto& [address, name] : {std::pair{out, dll.out_export}, std::pair{in, dll.in_export},
                                      std::pair{open, dll.open_export}}) {
    if (address == nullptr) {
      problem = std::string("it has no ") + name;
      return false;
    }
  }
  if (dll.close_export != nullptr && close == nullptr) {
    problem = std::string("it has no ") + dll.close_export;
    return false;
  }
  if (ExportAs<OpenCall>(open)() == 0) {
    // WinRing0 wants its close even after a failed open: it may have opened half of it.
    if (close != nullptr) ExportAs<CloseCall>(close)();
    problem = dll.not_open;
    return false;
  }
  const auto status = static_cast<std::uint16_t>(base + kStatusOffset);
  switch (dll.kind) {
    case PortDllKind::kInpOut:
      dll_registers_ = std::make_unique<InpOutRegisters>(ExportAs<Out32Call>(out),
                                                         ExportAs<Inp32Call>(in), base, status);
      break;
    case PortDllKind::kWinRing0:
      dll_registers_ = std::make_unique<WinRing0Registers>(
          ExportAs<WriteIoPortByteCall>(out), ExportAs<ReadIoPortByteCall>(in), base, status);
      break;
  }
  return true;
}

bool PortDllDriver::LoadFirstDll(std::uint16_t base, std::string& problems) {
  const std::vector<std::string> directories = os_.ModuleDirectories();
  for (const PortDll& dll : kPortDlls) {
    for (const std::string& directory : directories) {
      const std::string path = directory + dll.file;
      SystemHandle module = 0;
      if (const int error = os_.OpenModule(path, module); error != 0) {
        if (error != ENOENT) {
          if (!problems.empty()) problems += "; ";
          problems += path + " did not load (system error " + std::to_string(error) + ")";
        }
        continue;
      }
      std::string problem;
      if (!Bind(dll, module, base, problem)) {
        os_.CloseModule(module);
        if (!problems.empty()) problems += "; ";
        problems += path + ": " + problem;
        continue;
      }
      dll_ = &dll;
      module_ = module;
      registers_ = dll_registers_.get();
      description_ = std::string(dll.file) + " (" + path + ")";
      return true;
    }
  }
  return false;
}

bool PortDllDriver::Open(std::uint16_t first, std::uint16_t /*second*/, std::string& why) {
  Close();
  in_use_elsewhere_ = false;
  const LptEntry* lpt = FindLpt(first);
  const std::optional<std::uint16_t> listed =
      lpt != nullptr ? os_.PortResourceBase(lpt->name) : std::nullopt;
  const std::uint16_t base = listed.value_or(first);
  const std::string label = PortLabel(first, base);

  // Before any DLL: a second instance must not even open the driver under the first one.
  if (const int error = os_.LockName(PortLockName(base), lock_); error != 0) {
    in_use_elsewhere_ = error == EBUSY;
    why = "cannot lock " + label + ": " +
          (in_use_elsewhere_ ? std::string("port busy: another instance of Zelvok Jtag holds it")
                             : "system error " + std::to_string(error));
    return false;
  }
  locked_ = true;

  std::string problems;
  if (!LoadFirstDll(base, problems)) {
    os_.UnlockName(lock_);
    locked_ = false;
    why = NoDllReason(label, os_.ModuleDirectories(), problems);
    return false;
  }
  base_ = base;
  const std::string where = listed
                                ? std::string(kFromPortsClass)
                                : std::string("assumed (the system's Ports class lists no ") +
                                      (lpt != nullptr ? lpt->name : PortHex(first).c_str()) + ")";
  description_ += ", base " + PortHex(base) + " " + where + ", data through " + dll_->out_export +
                  "/" + dll_->in_export;
  return true;
}

bool PortDllDriver::Close() {
  // No access may reach the DLL once it is let go: its code is gone from the process.
  registers_ = &NoDll();
  dll_registers_.reset();
  if (dll_ != nullptr && dll_->close_export != nullptr) {
    if (void* close = os_.FindExport(module_, dll_->close_export)) ExportAs<CloseCall>(close)();
  }
  if (dll_ != nullptr) os_.CloseModule(module_);
  dll_ = nullptr;
  module_ = 0;
  if (locked_) os_.UnlockName(lock_);
  locked_ = false;
  base_.reset();
  description_.clear();
  return true;
}

PortProbe ProbeDllPort(WindowsCalls& os, std::uint16_t usual_base) {
  PortProbe probe;
  const LptEntry* lpt = FindLpt(usual_base);
  probe.device = lpt != nullptr ? lpt->name : PortHex(usual_base);
  probe.base = lpt != nullptr ? os.PortResourceBase(lpt->name) : std::nullopt;
  const std::uint16_t base = probe.base.value_or(usual_base);
  const std::string label = PortLabel(usual_base, base);

  SystemHandle lock = 0;
  if (const int error = os.LockName(PortLockName(base), lock); error == EBUSY) {
    probe.availability = PortAvailability::kBusy;
    probe.why = "port busy: another instance of Zelvok Jtag holds it";
    return probe;
  } else if (error == 0) {
    os.UnlockName(lock);
  }
  const std::vector<std::string> directories = os.ModuleDirectories();
  for (const PortDll& dll : kPortDlls) {
    for (const std::string& directory : directories) {
      if (os.ModuleExists(directory + dll.file) == 0) {
        probe.availability = PortAvailability::kOpenable;
        return probe;
      }
    }
  }
  probe.availability = PortAvailability::kMissing;
  probe.why = NoDllReason(label, directories, {});
  return probe;
}

}  // namespace port
