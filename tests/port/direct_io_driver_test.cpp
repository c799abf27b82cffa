// The direct I/O driver over faked system calls: exactly which ports ioperm is asked for, that
// the second block above ioperm's reach is left alone, and that Close drops exactly the grants.
#include "port/direct_io_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "port/lpt_port.h"
#include "tests/port/fake_os_calls.h"

namespace {

using port::DirectIoDriver;
using port_testing::FakeOsCalls;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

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
  FakeOsCalls os;
  DirectIoDriver driver{os};
  std::string why;
};

TEST_P(DirectIoGrant, OpenAsksIopermForThePortsBelowItsReachOnly) {
  const GrantCase& c = GetParam();
  EXPECT_TRUE(driver.Open(c.first, c.second, why));
  EXPECT_THAT(os.calls, ElementsAreArray(c.grants));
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

// --- refusals -------------------------------------------------------------------------------

struct RefusalCase {
  const char* name;
  int error;
  const char* remedy;
};

class DirectIoRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(DirectIoRefusal, ReasonNamesTheRangeTheErrorAndTheRemedyAndNothingStaysGranted) {
  const RefusalCase& c = GetParam();
  FakeOsCalls os;
  os.grant_error[port::kLpt1Base] = c.error;
  DirectIoDriver driver(os);
  std::string why;

  EXPECT_FALSE(driver.Open(port::kLpt1Base, 0x778, why));
  EXPECT_THAT(why, StartsWith(std::string("cannot get direct I/O to ports 0x378-0x37A: ") +
                              std::strerror(c.error) + "; "));
  EXPECT_THAT(why, HasSubstr(c.remedy));
  EXPECT_THAT(os.calls, ElementsAre("ioperm 0x378 3 on"));
  EXPECT_THAT(os.granted_ports, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    , DirectIoRefusal,
    testing::Values(RefusalCase{"NotRoot", EPERM, "direct I/O needs root or CAP_SYS_RAWIO"},
                    RefusalCase{"OutOfReach", EINVAL, "beyond what ioperm can grant"},
                    RefusalCase{"NoPortInstructions", ENOSYS, "no direct port I/O"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(DirectIoPartialGrant, ASecondBlockRefusedTakesBackTheFirst) {
  FakeOsCalls os;
  os.grant_error[0x3FE] = EPERM;
  DirectIoDriver driver(os);
  std::string why;

  EXPECT_FALSE(driver.Open(port::kLpt2Base, 0x3FE, why));
  EXPECT_THAT(why, StartsWith("cannot get direct I/O to ports 0x3FE-0x3FF: "));
  EXPECT_THAT(os.calls,
              ElementsAre("ioperm 0x278 3 on", "ioperm 0x3FE 2 on", "ioperm 0x278 3 off"));
  EXPECT_THAT(os.granted_ports, IsEmpty());
}

TEST(DirectIoPartialGrant, AFailedDropIsReportedAndTheOtherRangeIsStillDropped) {
  FakeOsCalls os;
  os.drop_error[0x3FE] = EINVAL;
  DirectIoDriver driver(os);
  std::string why;
  driver.Open(port::kLpt2Base, 0x3FE, why);

  EXPECT_FALSE(driver.Close());
  EXPECT_EQ(os.granted_ports, (std::set<std::uint16_t>{0x3FE, 0x3FF}));
}

TEST(DirectIoLifetime, DestroyingAnOpenDriverDropsItsGrants) {
  FakeOsCalls os;
  {
    DirectIoDriver driver(os);
    std::string why;
    driver.Open(port::kLpt1Base, 0x778, why);
  }
  EXPECT_THAT(os.calls, ElementsAre("ioperm 0x378 3 on", "ioperm 0x378 3 off"));
  EXPECT_THAT(os.granted_ports, IsEmpty());
}

}  // namespace
