// The port-I/O DLL driver of Windows over fake system calls: which DLL it takes, in which
// order it looks, what each access calls, what a refusal says and leaves behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "port/failure_reason.h"
#include "port/lpt_table.h"
#include "port/port_dll_driver.h"

namespace {

// Runs PortDllDriver over FakeWindows, which answers module, lock and Ports class calls from plain
// maps, and over free functions that act as the exports of two DLLs. This gives two logs:
// FakeWindows notes loads, frees and locks in `calls`, while the exports write through g_exports
// to a vector in the fixture, as free functions have no object of their own. The order within each
// log is checked, but not the order between them. An open locks the port's name, looks for a
// usable DLL and asks whether its driver is open. The tests also check that nothing is left loaded
// or locked.
constexpr const char* kAppDir = "C:\\app\\";
constexpr const char* kSystemDir = "C:\\windows\\system32\\";

// What the fake DLLs' exports were called with, in order, across both DLLs.
std::vector<std::string>* g_exports = nullptr;
// The answers of IsInpOutDriverOpen and InitializeOls, where 0 means that the driver did not open.
// They are globals, so SetUp puts both back to 1 before each test.
int g_inpout_open = 1;
int g_winring0_open = 1;
constexpr std::uint8_t kStatus = 0x5A;

// Calls made while no fixture is active are dropped, since g_exports is null then.
void Record(const std::string& line) {
  if (g_exports) g_exports->push_back(line);
}
// The port arrives as a signed short, so 0xE800 comes in as -6144. The cast back to 16 unsigned
// bits restores the address before it is printed.
void ZELVOK_PORT_DLL_CALL Out32(short port, short value) {
  Record("Out32 " + port::PortHex(static_cast<std::uint16_t>(port)) + " " + std::to_string(value));
}
short ZELVOK_PORT_DLL_CALL Inp32(short port) {
  Record("Inp32 " + port::PortHex(static_cast<std::uint16_t>(port)));
  return kStatus;
}
int ZELVOK_PORT_DLL_CALL IsInpOutDriverOpen() {
  Record("IsInpOutDriverOpen");
  return g_inpout_open;
}
int ZELVOK_PORT_DLL_CALL InitializeOls() {
  Record("InitializeOls");
  return g_winring0_open;
}
// Noted so that the tests can see it paired with InitializeOls, even after an open that failed.
void ZELVOK_PORT_DLL_CALL DeinitializeOls() {
  Record("DeinitializeOls");
}
void ZELVOK_PORT_DLL_CALL WriteIoPortByte(std::uint16_t port, std::uint8_t value) {
  Record("WriteIoPortByte " + port::PortHex(port) + " " + std::to_string(value));
}
std::uint8_t ZELVOK_PORT_DLL_CALL ReadIoPortByte(std::uint16_t port) {
  Record("ReadIoPortByte " + port::PortHex(port));
  return kStatus;
}

// Taking `auto` lets one helper accept every export signature. Whoever calls through the pointer
// must first cast it back to the exact type, calling convention included.
void* Address(auto function) {
  return reinterpret_cast<void*>(function);
}

// Keyed by the name FindExport is asked for; leaving an entry out is how a test makes a DLL that
// lacks that export.
const std::map<std::string, void*> kInpOutExports{
    {"Out32", Address(&Out32)},
    {"Inp32", Address(&Inp32)},
    {"IsInpOutDriverOpen", Address(&IsInpOutDriverOpen)}};
const std::map<std::string, void*> kWinRing0Exports{{"InitializeOls", Address(&InitializeOls)},
                                                    {"DeinitializeOls", Address(&DeinitializeOls)},
                                                    {"WriteIoPortByte", Address(&WriteIoPortByte)},
                                                    {"ReadIoPortByte", Address(&ReadIoPortByte)}};

// The system calls of a Windows PC with the DLLs the case puts in its two directories.
class FakeWindows final : public port::WindowsCalls {
 public:
  // The export tables are only pointed to, not owned, so a table must live for as long as exports
  // may be looked up in it.
  std::map<std::string, const std::map<std::string, void*>*> dlls;  // by full path
  std::map<std::string, std::uint16_t> port_bases;                  // the Ports class
  std::set<std::string> locks_held_elsewhere;
  std::vector<std::string> calls;
  // A set, not a count: a path loaded twice and freed once is already gone from it.
  std::set<std::string> loaded;
  std::set<std::string> locked;

  // The order counts: the program's own directory comes first, and the expected "load" lines
  // follow it.
  std::vector<std::string> ModuleDirectories() override { return {kAppDir, kSystemDir}; }
  // The load is noted before the lookup, so misses appear in `calls` as well. A handle is the
  // entry's position in `dlls` plus one: two DLLs get 1 and 2, and 0 is never given out. Adding or
  // removing entries while a module is open would make its handle point to another DLL.
  int OpenModule(const std::string& path, port::SystemHandle& module) override {
    calls.push_back("load " + path);
    const auto found = dlls.find(path);
    if (found == dlls.end()) return ENOENT;
    loaded.insert(path);
    module = static_cast<port::SystemHandle>(std::distance(dlls.begin(), found)) + 1;
    return 0;
  }
  // Undoes the plus one of OpenModule, so only a handle from there may be passed. An export that
  // is not in the table gives null.
  void* FindExport(port::SystemHandle module, const char* name) override {
    const auto& exports = *std::next(dlls.begin(), module - 1)->second;
    const auto found = exports.find(name);
    return found == exports.end() ? nullptr : found->second;
  }
  void CloseModule(port::SystemHandle module) override {
    const std::string path = std::next(dlls.begin(), module - 1)->first;
    calls.push_back("free " + path);
    loaded.erase(path);
  }
  // A name already locked through this object is busy too, so two drivers sharing one FakeWindows
  // behave like two running instances. A refusal leaves `lock` untouched.
  int LockName(const std::string& name, port::SystemHandle& lock) override {
    calls.push_back("lock " + name);
    if (locks_held_elsewhere.count(name) || locked.count(name)) return EBUSY;
    locked.insert(name);
    lock = static_cast<port::SystemHandle>(std::hash<std::string>{}(name)&0xFFFF);
    // UnlockName is given only the handle, so the name is kept here to note it and to free it in
    // `locked`.
    lock_names_[lock] = name;
    return 0;
  }
  void UnlockName(port::SystemHandle lock) override {
    calls.push_back("unlock " + lock_names_[lock]);
    locked.erase(lock_names_[lock]);
  }
  // Nothing is returned for a name without an entry; the open then stays on the base the caller
  // asked for, as the cases without port_bases show.
  std::optional<std::uint16_t> PortResourceBase(const char* name) override {
    const auto found = port_bases.find(name);
    if (found == port_bases.end()) return std::nullopt;
    return found->second;
  }
  // Adds nothing to `calls` and loads nothing, so a listing can ask whether a DLL is there without
  // leaving a trace.
  int ModuleExists(const std::string& path) override { return dlls.count(path) ? 0 : ENOENT; }

 private:
  std::map<port::SystemHandle, std::string> lock_names_;
};

class PortDllDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_exports = &exports;
    g_inpout_open = 1;
    g_winring0_open = 1;
  }
  // The vector belongs to the fixture and is about to be destroyed, so the global must not go on
  // pointing to it. Drivers local to a test body are gone before this runs, and their last calls
  // are still recorded.
  void TearDown() override { g_exports = nullptr; }
  FakeWindows os;
  std::vector<std::string> exports;
};

struct WayCase {
  const char* name;
  std::map<std::string, const std::map<std::string, void*>*> dlls;
  bool inpout_opens;
  std::map<std::string, std::uint16_t> port_bases;
  std::vector<std::string> calls;    // of the open, in order
  std::vector<std::string> exports;  // of the open, one Out and one In, and the close
};

class PortDllDriverWay : public PortDllDriverTest, public ::testing::WithParamInterface<WayCase> {};

// The first DLL that loads, has its exports and has its driver open is the way; every access
// is then exactly one call into it, on the base the Ports class gave.
TEST_P(PortDllDriverWay, TakesTheFirstDllWhoseDriverIsOpen) {
  const WayCase& c = GetParam();
  os.dlls = c.dlls;
  os.port_bases = c.port_bases;
  g_inpout_open = c.inpout_opens ? 1 : 0;
  port::PortDllDriver driver(os);
  std::string why;
  ASSERT_TRUE(driver.Open(port::kLpt1Base, port::kLpt1Base + 0x400, why)) << why;
  // Compared before Close, so the list ends with the load that succeeded and has no free or unlock
  // of the DLL in use.
  EXPECT_EQ(os.calls, c.calls);
  // The caller keeps using LPT1's usual addresses wherever the port really is. With a base of
  // 0xE800, the read at 0x379 has offset 1 and must reach the DLL as 0xE801.
  driver.Registers().Out(port::kLpt1Base, 5);
  EXPECT_EQ(driver.Registers().In(port::kLpt1Base + 1), kStatus);
  // Has to come before the exports are compared, because WinRing0's DeinitializeOls is called only
  // here. InpOut has no such call, so its lists end with the read.
  driver.Close();
  EXPECT_EQ(exports, c.exports);
  EXPECT_TRUE(os.loaded.empty());
  EXPECT_TRUE(os.locked.empty());
}

// The names of the program's own width: a 32-bit test program looks for the 32-bit DLLs.
const std::string kInpOutDll = port::kPortDlls[0].file;
const std::string kWinRing0Dll = port::kPortDlls[1].file;
// The directories end in a backslash, so joining is enough. The result must equal the path the
// driver builds from ModuleDirectories, or FakeWindows will not find the DLL.
const std::string kAppInpOut = std::string(kAppDir) + kInpOutDll;
const std::string kSystemInpOut = std::string(kSystemDir) + kInpOutDll;
const std::string kAppWinRing0 = std::string(kAppDir) + kWinRing0Dll;
const std::string kSystemWinRing0 = std::string(kSystemDir) + kWinRing0Dll;

// The load lines show the search order: InpOut in both directories, then WinRing0 in both. In the
// third case InpOut loads but its driver is closed, so it is freed, and the system directory is
// still searched for InpOut before WinRing0 gets its turn. The lock carries the base really used,
// 0xE800 for the card and not 0x378.
INSTANTIATE_TEST_SUITE_P(
    Ways, PortDllDriverWay,
    ::testing::Values(
        WayCase{"InpOutBesideTheProgram",
                {{kAppInpOut, &kInpOutExports}, {kAppWinRing0, &kWinRing0Exports}},
                true,
                {},
                {"lock Global\\ZelvokJtagPort0x378", "load " + kAppInpOut},
                {"IsInpOutDriverOpen", "Out32 0x378 5", "Inp32 0x379"}},
        WayCase{"WinRing0InTheSystemDirectoryWhenNoInpOut",
                {{kSystemWinRing0, &kWinRing0Exports}},
                true,
                {},
                {"lock Global\\ZelvokJtagPort0x378", "load " + kAppInpOut, "load " + kSystemInpOut,
                 "load " + kAppWinRing0, "load " + kSystemWinRing0},
                {"InitializeOls", "WriteIoPortByte 0x378 5", "ReadIoPortByte 0x379",
                 "DeinitializeOls"}},
        WayCase{"WinRing0WhenInpOutsDriverDidNotOpen",
                {{kAppInpOut, &kInpOutExports}, {kAppWinRing0, &kWinRing0Exports}},
                false,
                {},
                {"lock Global\\ZelvokJtagPort0x378", "load " + kAppInpOut, "free " + kAppInpOut,
                 "load " + kSystemInpOut, "load " + kAppWinRing0},
                {"IsInpOutDriverOpen", "InitializeOls", "WriteIoPortByte 0x378 5",
                 "ReadIoPortByte 0x379", "DeinitializeOls"}},
        WayCase{"APciCardWhereThePortsClassPutsIt",
                {{kAppInpOut, &kInpOutExports}},
                true,
                {{"LPT1", 0xE800}},
                {"lock Global\\ZelvokJtagPort0xE800", "load " + kAppInpOut},
                {"IsInpOutDriverOpen", "Out32 0xE800 5", "Inp32 0xE801"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortDllDriverTest, WithoutAnyDllOneReasonNamesBothAndWhereTheyWereLookedFor) {
  port::PortDllDriver driver(os);
  std::string why;
  EXPECT_FALSE(driver.Open(port::kLpt1Base, port::kLpt1Base + 0x400, why));
  EXPECT_EQ(why,
            "no port-I/O driver for LPT1 (0x378): neither " + kInpOutDll + " nor " + kWinRing0Dll +
                " could be used from C:\\app\\ or C:\\windows\\system32\\; Zelvok Jtag ships "
                "neither: install one of them with its driver, as its maker describes, beside the "
                "program or in the system directory, then run again");
  // Tells "no driver found" apart from "port busy". The lock taken at the start of the open must
  // be given back here as well.
  EXPECT_FALSE(driver.PortInUseElsewhere());
  EXPECT_TRUE(os.locked.empty());
  EXPECT_TRUE(exports.empty());
}

TEST_F(PortDllDriverTest, ADllFoundButUnusableIsNamedWithWhatItLacks) {
  // IsInpOutDriverOpen is present but must not be called: the exports are checked first, and the
  // log below holds only the two WinRing0 calls.
  const std::map<std::string, void*> no_in{{"Out32", Address(&Out32)},
                                           {"IsInpOutDriverOpen", Address(&IsInpOutDriverOpen)}};
  os.dlls = {{kAppInpOut, &no_in}, {kSystemWinRing0, &kWinRing0Exports}};
  g_winring0_open = 0;
  port::PortDllDriver driver(os);
  std::string why;
  EXPECT_FALSE(driver.Open(port::kLpt1Base, port::kLpt1Base + 0x400, why));
  // Only this part of the reason is compared. It lists the DLLs in the order they were tried, each
  // by its full path with what was wrong.
  EXPECT_NE(why.find("(" + kAppInpOut + ": it has no Inp32; " + kSystemWinRing0 +
                     ": its driver did not open"),
            std::string::npos)
      << why;
  // WinRing0 is closed again after its failed open; nothing stays loaded or locked.
  EXPECT_EQ(exports, (std::vector<std::string>{"InitializeOls", "DeinitializeOls"}));
  EXPECT_TRUE(os.loaded.empty());
  EXPECT_TRUE(os.locked.empty());
}

// Another instance holds the port's lock: no DLL is even loaded, and no other way may be tried.
TEST_F(PortDllDriverTest, ASecondInstanceOnTheSamePortIsRefusedBeforeAnyDll) {
  os.dlls = {{kAppInpOut, &kInpOutExports}};
  port::PortDllDriver first(os);
  std::string why;
  ASSERT_TRUE(first.Open(port::kLpt1Base, port::kLpt1Base + 0x400, why));
  // Drops what the first driver did, so the check below sees the second one's calls alone. `first`
  // stays open to the end of the test and keeps its lock.
  os.calls.clear();
  port::PortDllDriver second(os);
  EXPECT_FALSE(second.Open(port::kLpt1Base, port::kLpt1Base + 0x400, why));
  EXPECT_TRUE(second.PortInUseElsewhere());
  EXPECT_EQ(why, "cannot lock LPT1 (0x378): port busy: another instance of Zelvok Jtag holds it");
  EXPECT_EQ(os.calls, std::vector<std::string>{"lock Global\\ZelvokJtagPort0x378"});
  // The other port is another lock.
  EXPECT_TRUE(second.Open(port::kLpt2Base, port::kLpt2Base + 0x400, why)) << why;
}

TEST_F(PortDllDriverTest, TheListingTouchesNoRegisterAndLoadsNoDll) {
  os.dlls = {{kSystemInpOut, &kInpOutExports}};
  // Only LPT2 gets an entry, so its probe reports 0xD000, while LPT1's has no base and yet counts
  // as openable because a DLL is there.
  os.port_bases = {{"LPT2", 0xD000}};
  const port::PortProbe lpt1 = port::ProbeDllPort(os, port::kLpt1Base);
  const port::PortProbe lpt2 = port::ProbeDllPort(os, port::kLpt2Base);
  EXPECT_EQ(lpt1.device, "LPT1");
  EXPECT_FALSE(lpt1.base);
  EXPECT_EQ(lpt1.availability, port::PortAvailability::kOpenable);
  EXPECT_EQ(lpt2.base, std::optional<std::uint16_t>(0xD000));
  // With no DLL in either directory the same probe turns from openable to missing.
  os.dlls.clear();
  EXPECT_EQ(port::ProbeDllPort(os, port::kLpt1Base).availability, port::PortAvailability::kMissing);
  // Searching back from position 0 can match only at the start of the text, so npos means that the
  // call is not a load.
  for (const std::string& call : os.calls) EXPECT_EQ(call.rfind("load", 0), std::string::npos);
  EXPECT_TRUE(exports.empty());
  EXPECT_TRUE(os.locked.empty());
}

}  // namespace
