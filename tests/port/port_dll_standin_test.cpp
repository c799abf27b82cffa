// The port-I/O DLL driver on Windows' own calls (LoadLibraryW, GetProcAddress, the named mutex)
// against the stand-in DLLs built beside the tests: what reaches the DLL is written down by the
// DLL itself. Only where the DLLs are looked for is the test's: the stand-ins' directory.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/hardware_drivers.h"
#include "port/lpt_port.h"
#include "port/port_dll_driver.h"
#include "port/windows/windows_text.h"

namespace {

// The system's calls, but the DLLs are looked for in `directory` only.
class StandInDirectory final : public port::OsCalls {
 public:
  explicit StandInDirectory(std::string directory) : directory_(std::move(directory)) {}
  std::vector<std::string> ModuleDirectories() override { return {directory_}; }
  int OpenModule(const std::string& path, port::SystemHandle& module) override {
    return system_.OpenModule(path, module);
  }
  void* FindExport(port::SystemHandle module, const char* name) override {
    return system_.FindExport(module, name);
  }
  void CloseModule(port::SystemHandle module) override { system_.CloseModule(module); }
  int LockName(const std::string& name, port::SystemHandle& lock) override {
    return system_.LockName(name, lock);
  }
  void UnlockName(port::SystemHandle lock) override { system_.UnlockName(lock); }
  std::optional<std::uint16_t> PortResourceBase(const char* name) override {
    return system_.PortResourceBase(name);
  }
  int ModuleExists(const std::string& path) override { return system_.ModuleExists(path); }

 private:
  port::OsCalls& system_ = port::SystemOsCalls();
  std::string directory_;
};

// One stand-in, loaded by the test as well, for its record and its settings.
class StandIn {
 public:
  explicit StandIn(const std::string& path)
      : module_(LoadLibraryW(port::WideFromUtf8(path).c_str())) {}
  ~StandIn() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  bool Loaded() const { return module_ != nullptr; }
  std::vector<std::string> Record() {
    const auto record = Export<int (*)(char*, int)>("ZelvokStandInRecord");
    std::string text(static_cast<std::size_t>(record(nullptr, 0)) + 1, '\0');
    record(text.data(), static_cast<int>(text.size()));
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
  void Clear() { Export<void (*)()>("ZelvokStandInClear")(); }
  void SetDriverOpen(bool open) {
    Export<void (*)(BOOL)>("ZelvokStandInSetDriverOpen")(open ? TRUE : FALSE);
  }

 private:
  template <typename Call>
  Call Export(const char* name) {
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  HMODULE module_;
};

class StandInDllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inpout.Loaded()) << ZELVOK_STANDIN_DIR;
    ASSERT_TRUE(winring0.Loaded()) << ZELVOK_STANDIN_DIR;
    inpout.Clear();
    winring0.Clear();
    inpout.SetDriverOpen(true);
    winring0.SetDriverOpen(true);
  }
  StandIn inpout{std::string(ZELVOK_STANDIN_DIR) + port::kPortDlls[0].file};
  StandIn winring0{std::string(ZELVOK_STANDIN_DIR) + port::kPortDlls[1].file};
  StandInDirectory os{ZELVOK_STANDIN_DIR};
};

// The whole port layer as the shell runs it: the NT family's start-up call with the second
// block at +0x400, the clocks' accesses, the close.
TEST_F(StandInDllTest, TheNtStartUpAndCloseReachInpOutAndEveryAccessIsOneCall) {
  port::LptPort lpt([this] { return port::MakeHardwareDrivers(os); });
  EXPECT_EQ(lpt.GetOsFamily(), port::kOsFamilyNt);
  ASSERT_TRUE(lpt.OpenPortAccess(lpt.PortBase, lpt.PortBase + port::kSecondBlockOffset));
  lpt.PortOut(lpt.PortBase, 0x0A);
  EXPECT_EQ(lpt.PortIn(lpt.PortBase + port::kStatusOffset), 0x7F);
  lpt.ActiveRegisters().DropLines(lpt.PortBase);
  EXPECT_TRUE(lpt.ClosePortAccess(lpt.PortBase, lpt.PortBase + port::kSecondBlockOffset));
  EXPECT_EQ(inpout.Record(), (std::vector<std::string>{"IsInpOutDriverOpen", "Out32 0378 0A",
                                                       "Inp32 0379", "Out32 0378 00"}));
  EXPECT_TRUE(winring0.Record().empty());
}

TEST_F(StandInDllTest, WinRing0WhenInpOutsDriverIsNotOpen) {
  inpout.SetDriverOpen(false);
  port::PortDllDriver driver(os);
  std::string why;
  ASSERT_TRUE(driver.Open(port::kLpt2Base, port::kLpt2Base + port::kSecondBlockOffset, why));
  driver.Registers().Out(port::kLpt2Base, 0x03);
  driver.Registers().In(port::kLpt2Base + port::kStatusOffset);
  driver.Close();
  EXPECT_EQ(inpout.Record(), std::vector<std::string>{"IsInpOutDriverOpen"});
  EXPECT_EQ(winring0.Record(),
            (std::vector<std::string>{"InitializeOls", "WriteIoPortByte 0278 03",
                                      "ReadIoPortByte 0279", "DeinitializeOls"}));
}

TEST_F(StandInDllTest, ASecondInstanceIsRefusedByTheNamedMutexUntilTheFirstLetsGo) {
  port::PortDllDriver first(os);
  port::PortDllDriver second(os);
  std::string why;
  ASSERT_TRUE(first.Open(port::kLpt1Base, port::kLpt1Base + port::kSecondBlockOffset, why));
  EXPECT_FALSE(second.Open(port::kLpt1Base, port::kLpt1Base + port::kSecondBlockOffset, why));
  EXPECT_TRUE(second.PortInUseElsewhere());
  EXPECT_NE(why.find("another instance of Zelvok Jtag holds it"), std::string::npos) << why;
  first.Close();
  EXPECT_TRUE(second.Open(port::kLpt1Base, port::kLpt1Base + port::kSecondBlockOffset, why)) << why;
}

TEST_F(StandInDllTest, ADirectoryWithoutTheDllsGivesTheOneReason) {
  StandInDirectory empty{"C:\\nowhere\\"};
  port::PortDllDriver driver(empty);
  std::string why;
  EXPECT_FALSE(driver.Open(port::kLpt1Base, port::kLpt1Base + port::kSecondBlockOffset, why));
  EXPECT_NE(why.find(std::string("neither ") + port::kPortDlls[0].file + " nor " +
                     port::kPortDlls[1].file +
                     " could be used from "
                     "C:\\nowhere\\; Zelvok Jtag ships neither"),
            std::string::npos)
      << why;
}

}  // namespace
