// The direct I/O driver over faked system calls: exactly which ports are granted, where the
// kernel says the port is, which ports it leaves to their ppdev claim, that the instructions
// reach the data and status register of the port granted with the byte asked for, and that
// Close drops exactly the grants.
#include "port/linux/direct_io_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "port/lpt_port.h"
#include "port/lpt_table.h"
#include "tests/port/fake_os_calls.h"

namespace {

using port::DirectIoDriver;
using port_testing::FakeOsCalls;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

// The calls that ask for or give back I/O permission, in order.
std::vector<std::string> PermissionCalls(const std::vector<std::string>& calls) {
  std::vector<std::string> kept;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(kept), [](const std::string& call) {
    return call.rfind("ioperm", 0) == 0 || call.rfind("iopl", 0) == 0;
  });
  return kept;
}

// A PC where the kernel knows no port: ppdev is not loaded and nothing is in procfs.
FakeOsCalls NoKernelPorts() {
  FakeOsCalls os;
  for (const port::LptEntry& lpt : port::kLptTable) os.open_error[lpt.device] = ENOENT;
  return os;
}

// --- what is granted ------------------------------------------------------------------------

struct GrantCase {
  const char* name;
  std::uint16_t first;
  std::uint16_t second;
  std::vector<std::string> grants;  // the ioperm calls Open makes, in order
  std::vector<std::string> drops;   // the ioperm calls Close makes, in order
  std::set<std::uint16_t> granted;  // the ports this thread may touch after Open
};

class DirectIoGrant : public testing::TestWithParam<GrantCase> {
 protected:
  FakeOsCalls os = NoKernelPorts();
  DirectIoDriver driver{os};
  std::string why;
};

TEST_P(DirectIoGrant, OpenAsksIopermForThePortsBelowItsReachOnly) {
  const GrantCase& c = GetParam();
  EXPECT_TRUE(driver.Open(c.first, c.second, why));
  EXPECT_THAT(PermissionCalls(os.calls), ElementsAreArray(c.grants));
  EXPECT_EQ(os.granted_ports, c.granted);
}

TEST_P(DirectIoGrant, CloseDropsExactlyWhatOpenGrantedSecondBlockFirst) {
  const GrantCase& c = GetParam();
  driver.Open(c.first, c.second, why);
  os.calls.clear();

  EXPECT_TRUE(driver.Close());
  EXPECT_THAT(os.calls, ElementsAreArray(c.drops));
  EXPECT_THAT(os.granted_ports, IsEmpty());

  EXPECT_TRUE(driver.Close());  // given back already: nothing more is dropped
  EXPECT_EQ(os.calls.size(), c.drops.size());
}

INSTANTIATE_TEST_SUITE_P(, DirectIoGrant,
                         testing::Values(GrantCase{"Lpt1WithoutItsBlockAt0x778",
                                                   port::kLpt1Base,
                                                   0x778,
                                                   {"ioperm 0x378 3 on"},
                                                   {"ioperm 0x378 3 off"},
                                                   {0x378, 0x379, 0x37A}},
                                         GrantCase{"Lpt2WithoutItsBlockAt0x678",
                                                   port::kLpt2Base,
                                                   0x678,
                                                   {"ioperm 0x278 3 on"},
                                                   {"ioperm 0x278 3 off"},
                                                   {0x278, 0x279, 0x27A}},
                                         GrantCase{"SecondBlockWithinReach",
                                                   port::kLpt2Base,
                                                   port::kLpt1Base,
                                                   {"ioperm 0x278 3 on", "ioperm 0x378 3 on"},
                                                   {"ioperm 0x378 3 off", "ioperm 0x278 3 off"},
                                                   {0x278, 0x279, 0x27A, 0x378, 0x379, 0x37A}},
                                         GrantCase{"SecondBlockCutAtTheReach",
                                                   port::kLpt2Base,
                                                   0x3FE,
                                                   {"ioperm 0x278 3 on", "ioperm 0x3FE 2 on"},
                                                   {"ioperm 0x3FE 2 off", "ioperm 0x278 3 off"},
                                                   {0x278, 0x279, 0x27A, 0x3FE, 0x3FF}}),
                         [](const testing::TestParamInfo<GrantCase>& info) {
                           return info.param.name;
                         });

// --- the instructions -----------------------------------------------------------------------

// Every byte the JTAG layer writes reaches the data register as it is, and every status read
// comes from the status register: one bit flipped or one register off, and the cable's lines
// are wrong.
TEST(DirectIoInstructions, EachByteGoesToTheDataRegisterAsItIsAndStatusIsReadFromBasePlusOne) {
  for (const std::uint16_t base : {port::kLpt1Base, port::kLpt2Base}) {
    SCOPED_TRACE(port::PortHex(base));
    FakeOsCalls os = NoKernelPorts();
    os.status_register = 0x6B;
    DirectIoDriver driver(os);
    std::string why;
    ASSERT_TRUE(
        driver.Open(base, static_cast<std::uint16_t>(base + port::kSecondBlockOffset), why));
    const auto status = static_cast<std::uint16_t>(base + port::kStatusOffset);
    std::vector<std::string> expected;
    // The port layer goes through Registers(); a caller holding the driver, through it.
    for (port::PortRegisters* path :
         {&driver.Registers(), static_cast<port::PortRegisters*>(&driver)}) {
      for (const std::uint8_t value : {0x00, 0x01, 0x02, 0x04, 0x08, 0x0F, 0x0A, 0x05}) {
        path->Out(base, value);
        expected.push_back("outb " + port::PortHex(base) + "=" + std::to_string(value));
        EXPECT_EQ(path->In(status), 0x6B);
        expected.push_back("inb " + port::PortHex(status));
      }
    }
    EXPECT_THAT(os.instructions, ElementsAreArray(expected));

    driver.Close();
    driver.Registers().Out(base, 0x0F);  // nothing held: no instruction may run
    driver.Out(base, 0x0F);
    EXPECT_EQ(os.instructions.size(), expected.size());
  }
}

// --- where the port is ----------------------------------------------------------------------

struct KernelCase {
  const char* name;
  std::uint16_t first;                // the LPT asked for, by its usual base
  std::optional<std::string> lpt1;    // parport0's base-addr; nothing: not listed
  std::optional<std::string> lpt2;    // parport1's base-addr
  std::set<std::string> nodes;        // the ppdev device nodes there are
  std::optional<std::uint16_t> base;  // where the accesses go; nothing: refused
  const char* text;                   // the description, or the beginning of the refusal
};

class DirectIoKernelPorts : public testing::TestWithParam<KernelCase> {};

TEST_P(DirectIoKernelPorts, UsesTheBaseTheKernelListsAndLeavesItsPortsToTheirClaim) {
  const KernelCase& c = GetParam();
  FakeOsCalls os = NoKernelPorts();
  if (c.lpt1) os.text_files[port::kLpt1.base_addr_file] = *c.lpt1;
  if (c.lpt2) os.text_files[port::kLpt2.base_addr_file] = *c.lpt2;
  for (const std::string& node : c.nodes) os.open_error.erase(node);
  DirectIoDriver driver(os);
  std::string why;

  const bool opened =
      driver.Open(c.first, static_cast<std::uint16_t>(c.first + port::kSecondBlockOffset), why);
  ASSERT_EQ(opened, c.base.has_value()) << why;
  if (!opened) {
    EXPECT_THAT(why, StartsWith(c.text));
    EXPECT_THAT(PermissionCalls(os.calls), IsEmpty());
    EXPECT_EQ(driver.RealBase(), std::nullopt);
    return;
  }
  EXPECT_EQ(driver.RealBase(), c.base);
  EXPECT_EQ(driver.Describe(), c.text);
  EXPECT_THAT(PermissionCalls(os.calls), ElementsAre("ioperm " + port::PortHex(*c.base) + " 3 on"));
  driver.Registers().Out(c.first, 9);
  EXPECT_THAT(os.instructions, ElementsAre("outb " + port::PortHex(*c.base) + "=9"));
}

INSTANTIATE_TEST_SUITE_P(
    , DirectIoKernelPorts,
    testing::Values(
        KernelCase{"NoPortListedTakesTheUsualBase",
                   port::kLpt1Base,
                   std::nullopt,
                   std::nullopt,
                   {},
                   0x378,
                   "direct I/O (inb/outb) on 0x378-0x37A, port not claimed through ppdev"},
        // ppdev not loaded: the kernel still lists the port, at the address it found it.
        KernelCase{"Lpt1ListedElsewhereWithoutPpdev",
                   port::kLpt1Base,
                   "632\t0\n",
                   "888\t0\n",
                   {},
                   0x278,
                   "direct I/O (inb/outb) on 0x278-0x27A (base from "
                   "/proc/sys/dev/parport/parport0/base-addr), port not claimed through ppdev"},
        KernelCase{"Lpt1OnAPcieCardWithoutPpdev",
                   port::kLpt1Base,
                   "59392\t59384\n",
                   std::nullopt,
                   {},
                   0xE800,
                   "direct I/O (inb/outb) on 0xE800-0xE802 (base from "
                   "/proc/sys/dev/parport/parport0/base-addr), port not claimed through ppdev"},
        KernelCase{"Lpt1WhoseDeviceExistsIsLeftToItsClaim",
                   port::kLpt1Base,
                   "888\t1912\n",
                   std::nullopt,
                   {"/dev/parport0"},
                   std::nullopt,
                   "no direct I/O to ports 0x378-0x37A: the kernel has them as its port "
                   "/dev/parport0 (LPT1), which is reached only by claiming that device"},
        // A PC with one port at 0x278: LPT2's usual registers are LPT1's port.
        KernelCase{"Lpt2OnTheRegistersOfLpt1sPort",
                   port::kLpt2Base,
                   "632\t0\n",
                   std::nullopt,
                   {"/dev/parport0"},
                   std::nullopt,
                   "no direct I/O to ports 0x278-0x27A: the kernel has them as its port "
                   "/dev/parport0 (LPT1)"},
        KernelCase{"Lpt2OnLpt1sPortWithoutPpdev",
                   port::kLpt2Base,
                   "632\t0\n",
                   std::nullopt,
                   {},
                   0x278,
                   "direct I/O (inb/outb) on 0x278-0x27A, port not claimed through ppdev"},
        KernelCase{"AnOverlapByOneRegisterCounts",
                   port::kLpt2Base,
                   "634\t0\n",
                   std::nullopt,
                   {"/dev/parport0"},
                   std::nullopt,
                   "no direct I/O to ports 0x278-0x27A: the kernel has them as its port "
                   "/dev/parport0"},
        KernelCase{"AnotherPortsDeviceDoesNotMatter",
                   port::kLpt2Base,
                   "888\t0\n",
                   std::nullopt,
                   {"/dev/parport0"},
                   0x278,
                   "direct I/O (inb/outb) on 0x278-0x27A, port not claimed through ppdev"}),
    [](const testing::TestParamInfo<KernelCase>& info) { return info.param.name; });

// The second block lies at the same distance from the base the kernel lists as from the usual
// one: granted there, never at the usual base's second block.
TEST(DirectIoSecondBlock, MovesWithTheBaseTheKernelLists) {
  FakeOsCalls os = NoKernelPorts();
  os.text_files[port::kLpt1.base_addr_file] = "632\t0\n";  // LPT1 at 0x278
  DirectIoDriver driver(os);
  std::string why;
  ASSERT_TRUE(driver.Open(port::kLpt1Base, 0x3F8, why)) << why;
  EXPECT_THAT(PermissionCalls(os.calls), ElementsAre("ioperm 0x278 3 on", "ioperm 0x2F8 3 on"));
  EXPECT_EQ(os.granted_ports, (std::set<std::uint16_t>{0x278, 0x279, 0x27A, 0x2F8, 0x2F9, 0x2FA}));
}

// --- refusals -------------------------------------------------------------------------------

struct RefusalCase {
  const char* name;
  int error;
  const char* remedy;
};

class DirectIoRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(DirectIoRefusal, ReasonNamesTheRangeTheErrorAndTheRemedyAndNothingStaysGranted) {
  const RefusalCase& c = GetParam();
  FakeOsCalls os = NoKernelPorts();
  os.grant_error[port::kLpt1Base] = c.error;
  DirectIoDriver driver(os);
  std::string why;

  EXPECT_FALSE(driver.Open(port::kLpt1Base, 0x778, why));
  EXPECT_THAT(why, StartsWith(std::string("cannot get direct I/O to ports 0x378-0x37A: ") +
                              std::strerror(c.error) + "; "));
  EXPECT_THAT(why, HasSubstr(c.remedy));
  EXPECT_THAT(PermissionCalls(os.calls), ElementsAre("ioperm 0x378 3 on"));
  EXPECT_THAT(os.granted_ports, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    , DirectIoRefusal,
    testing::Values(RefusalCase{"NotRoot", EPERM, "direct I/O needs root or CAP_SYS_RAWIO"},
                    RefusalCase{"OutOfReach", EINVAL, "beyond what ioperm can grant"},
                    RefusalCase{"NoPortInstructions", ENOSYS, "no direct port I/O"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(DirectIoPartialGrant, ASecondBlockRefusedTakesBackTheFirst) {
  FakeOsCalls os = NoKernelPorts();
  os.grant_error[0x3FE] = EPERM;
  DirectIoDriver driver(os);
  std::string why;

  EXPECT_FALSE(driver.Open(port::kLpt2Base, 0x3FE, why));
  EXPECT_THAT(why, StartsWith("cannot get direct I/O to ports 0x3FE-0x3FF: "));
  EXPECT_THAT(PermissionCalls(os.calls),
              ElementsAre("ioperm 0x278 3 on", "ioperm 0x3FE 2 on", "ioperm 0x278 3 off"));
  EXPECT_THAT(os.granted_ports, IsEmpty());
  EXPECT_EQ(driver.Describe(), "");
}

TEST(DirectIoPartialGrant, AFailedDropIsReportedAndTheOtherRangeIsStillDropped) {
  FakeOsCalls os = NoKernelPorts();
  os.drop_error[0x3FE] = EINVAL;
  DirectIoDriver driver(os);
  std::string why;
  driver.Open(port::kLpt2Base, 0x3FE, why);

  EXPECT_FALSE(driver.Close());
  EXPECT_EQ(os.granted_ports, (std::set<std::uint16_t>{0x3FE, 0x3FF}));
}

TEST(DirectIoLifetime, DestroyingAnOpenDriverDropsItsGrants) {
  FakeOsCalls os = NoKernelPorts();
  {
    DirectIoDriver driver(os);
    std::string why;
    driver.Open(port::kLpt1Base, 0x778, why);
  }
  EXPECT_THAT(PermissionCalls(os.calls), ElementsAre("ioperm 0x378 3 on", "ioperm 0x378 3 off"));
  EXPECT_THAT(os.granted_ports, IsEmpty());
}

}  // namespace
