// Port access on Windows through a port-I/O DLL that the user installed with its kernel driver:
// inpout (inpout32.dll or inpoutx64.dll), else WinRing0. Zelvok Jtag ships neither. The DLL is
// loaded while the program runs, from the executable's directory or the system directory only, and
// its driver then does the in/out instructions a user-mode program may not: each register access is
// one call through a function pointer into the DLL, nothing else. Those drivers open every port at
// once, so the second register block needs nothing of its own. A named lock per base address
// keeps a second instance of the tool off a port that one already drives.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "port/os_calls.h"
#include "port/port_driver.h"
#include "port/port_probe.h"

namespace port {

// A 32-bit program loads the 32-bit DLLs (inpout32.dll, WinRing0.dll), a 64-bit one their
// 64-bit builds (inpoutx64.dll, WinRing0x64.dll): a process can load only DLLs of its own width.
inline constexpr bool kThirtyTwoBitProgram = sizeof(void*) == 4;

// The DLLs tried, in order, with the exports used. inpout: void Out32(short port, short value),
// short Inp32(short port), BOOL IsInpOutDriverOpen(). WinRing0: BOOL InitializeOls(), void
// DeinitializeOls(), void WriteIoPortByte(WORD port, BYTE value), BYTE ReadIoPortByte(WORD
// port). All are WINAPI (__stdcall on 32-bit Windows, where the callee clears the stack)
// under undecorated names; ZELVOK_PORT_DLL_CALL, set by the build, is that convention.
enum class PortDllKind { kInpOut, kWinRing0 };
struct PortDll {
  PortDllKind kind;
  const char* file;
  const char* out_export;
  const char* in_export;
  const char* open_export;   // true when the DLL's driver is open and ports can be reached
  const char* close_export;  // null: nothing to call before the DLL is let go
  const char* not_open;      // what a driver that did not open means, and the remedy
};
inline constexpr std::array<PortDll, 2> kPortDlls{{
    {PortDllKind::kInpOut, kThirtyTwoBitProgram ? "inpout32.dll" : "inpoutx64.dll", "Out32",
     "Inp32", "IsInpOutDriverOpen", nullptr,
     "its driver did not open: run the program once as administrator, so that the DLL can "
     "install it"},
    {PortDllKind::kWinRing0, kThirtyTwoBitProgram ? "WinRing0.dll" : "WinRing0x64.dll",
     "WriteIoPortByte", "ReadIoPortByte", "InitializeOls", "DeinitializeOls",
     kThirtyTwoBitProgram
         ? "its driver did not open: WinRing0.sys must lie beside it, and the program must run "
           "as administrator"
         : "its driver did not open: WinRing0x64.sys must lie beside it, and the program must "
           "run as administrator"},
}};

// The named lock of the port whose data register is at `base`, one per base in the whole
// machine ("Global\" reaches the other sessions too): "Global\ZelvokJtagPort0x378".
std::string PortLockName(std::uint16_t base);

class PortDllDriver final : public PortDriver {
 public:
  explicit PortDllDriver(WindowsCalls& os) : os_(os) {}
  ~PortDllDriver() override;  // lets go of what is still held
  PortDllDriver(const PortDllDriver&) = delete;
  PortDllDriver& operator=(const PortDllDriver&) = delete;

  // The base is the start of the first I/O range the system's Ports class gives the port
  // (LPT1 for 0x378, LPT2 for 0x278; PCIe cards sit anywhere), else `first`. Then the port's
  // named lock (PortInUseElsewhere when another instance holds it), then the first DLL of
  // kPortDlls that loads from ModuleDirectories, has its exports and says its driver is open.
  // On failure nothing is held and `why` is one reason: the lock's holder, or both DLLs, where
  // they were looked for, what each one found said, and that the user installs them.
  bool Open(std::uint16_t first, std::uint16_t second, std::string& why) override;

  // Closes the DLL's driver where it has a close, lets the DLL go and gives the lock back.
  // Always true: none of those steps reports a failure.
  bool Close() override;

  void Out(std::uint16_t port, std::uint8_t value) override { registers_->Out(port, value); }
  std::uint8_t In(std::uint16_t port) override { return registers_->In(port); }
  // After Open: the DLL's own two calls on the base found, whatever address is given.
  PortRegisters& Registers() override { return *registers_; }

  bool PortInUseElsewhere() const override { return in_use_elsewhere_; }
  std::optional<std::uint16_t> RealBase() const override { return base_; }

  // "inpoutx64.dll (C:\...\inpoutx64.dll), base 0x378 from the system's Ports class, data
  // through Out32/Inp32"; empty while nothing is held.
  std::string Describe() const override { return description_; }

 private:
  bool LoadFirstDll(std::uint16_t base, std::string& problems);
  bool Bind(const PortDll& dll, SystemHandle module, std::uint16_t base, std::string& problem);

  WindowsCalls& os_;
  std::unique_ptr<PortRegisters> dll_registers_;  // the DLL's calls while it is loaded
  PortRegisters* registers_ = this;               // dll_registers_, or this while none
  const PortDll* dll_ = nullptr;                  // the DLL loaded, or null
  SystemHandle module_ = 0;
  SystemHandle lock_ = 0;
  bool locked_ = false;
  bool in_use_elsewhere_ = false;
  std::optional<std::uint16_t> base_;  // while held
  std::string description_;
};

// What --list-ports shows of the port at `usual_base` on Windows, touching no register and
// loading no DLL: its name, the base the Ports class gives, whether another instance holds its
// lock, and whether one of the DLLs lies where it is looked for.
PortProbe ProbeDllPort(WindowsCalls& os, std::uint16_t usual_base);

}  // namespace port
