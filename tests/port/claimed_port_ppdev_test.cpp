// The ppdev part of the claimed port over faked system calls: which device it opens for which
// port, what a failed open or claim leaves behind, and what the user is told about it.
#include "port/linux/claimed_port_ppdev.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "port/lpt_port.h"
#include "port/lpt_table.h"
#include "tests/port/fake_os_calls.h"

namespace {

using port::PpdevClaim;
using port_testing::FakeOsCalls;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

constexpr const char* kMissingPortRemedy = "port missing: load the ppdev module";
constexpr const char* kMissingPermissionRemedy = "permission missing: join the lp group";
constexpr const char* kBusyRemedy = "port busy: another program holds it";

// --- opening the device ---------------------------------------------------------------------

struct OpenErrorCase {
  const char* name;
  std::uint16_t base;
  int error;
  const char* device;
  const char* remedy;      // the remedy the user must be given
  const char* not_remedy;  // the remedy that would send the user the wrong way
};

class PpdevOpenFailure : public testing::TestWithParam<OpenErrorCase> {
 protected:
  FakeOsCalls os;
};

TEST_P(PpdevOpenFailure, ReasonNamesTheDeviceTheErrorAndTheRightRemedy) {
  const OpenErrorCase& c = GetParam();
  os.open_error[c.device] = c.error;
  PpdevClaim driver(os);
  std::string why;

  EXPECT_FALSE(driver.Open(c.base, why));
  EXPECT_THAT(why, StartsWith(std::string("cannot open ") + c.device + ": " +
                              std::strerror(c.error) + "; "));
  EXPECT_THAT(why, HasSubstr(c.remedy));
  if (c.not_remedy != nullptr) {
    EXPECT_THAT(why, Not(HasSubstr(c.not_remedy)));
  }
}

TEST_P(PpdevOpenFailure, NeitherClaimsNorLeavesAnythingOpen) {
  const OpenErrorCase& c = GetParam();
  os.open_error[c.device] = c.error;
  {
    PpdevClaim driver(os);
    std::string why;
    driver.Open(c.base, why);
  }
  EXPECT_THAT(os.calls, ElementsAre(std::string("open ") + c.device));
  EXPECT_THAT(os.open_fds, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    , PpdevOpenFailure,
    testing::Values(OpenErrorCase{"Lpt1NoDeviceNode", port::kLpt1Base, ENOENT, "/dev/parport0",
                                  kMissingPortRemedy, kMissingPermissionRemedy},
                    OpenErrorCase{"Lpt2NoPortBehindTheNode", port::kLpt2Base, ENXIO,
                                  "/dev/parport1", kMissingPortRemedy, kMissingPermissionRemedy},
                    OpenErrorCase{"Lpt1NoSuchDevice", port::kLpt1Base, ENODEV, "/dev/parport0",
                                  kMissingPortRemedy, kMissingPermissionRemedy},
                    OpenErrorCase{"Lpt1UserNotInLpGroup", port::kLpt1Base, EACCES, "/dev/parport0",
                                  kMissingPermissionRemedy, kMissingPortRemedy},
                    OpenErrorCase{"Lpt2NotPermitted", port::kLpt2Base, EPERM, "/dev/parport1",
                                  kMissingPermissionRemedy, kMissingPortRemedy},
                    OpenErrorCase{"Lpt1Busy", port::kLpt1Base, EBUSY, "/dev/parport0", kBusyRemedy,
                                  nullptr}),
    [](const testing::TestParamInfo<OpenErrorCase>& info) { return info.param.name; });

TEST(PpdevDevice, APortPpdevDoesNotServeIsRefusedWithoutTouchingTheSystem) {
  FakeOsCalls os;
  PpdevClaim driver(os);
  std::string why;

  EXPECT_FALSE(driver.Open(0x3BC, why));
  EXPECT_THAT(why, HasSubstr("0x3BC"));
  EXPECT_THAT(os.calls, IsEmpty());
}

// --- claiming the port ----------------------------------------------------------------------

struct ClaimErrorCase {
  const char* name;
  int error;                          // what PPCLAIM answers
  std::optional<std::string> holder;  // what the kernel's devices/active says; nothing: no file
  const char* why;
};

class PpdevClaimFailure : public testing::TestWithParam<ClaimErrorCase> {};

// Past the open and the lock the port exists and no instance of ours holds it: whatever the
// claim answers, the port is someone else's, and no other way to it may be tried.
TEST_P(PpdevClaimFailure, ClosesTheDeviceAndCountsThePortAsHeldElsewhere) {
  const ClaimErrorCase& c = GetParam();
  FakeOsCalls os;
  os.claim_error = c.error;
  if (c.holder) os.text_files[port::kLpt1.holder_file] = *c.holder;
  PpdevClaim claim(os);
  std::string why;

  EXPECT_FALSE(claim.Open(port::kLpt1Base, why));
  EXPECT_THAT(os.calls,
              ElementsAre("open /dev/parport0", "lock 100", "claim 100",
                          "read /proc/sys/dev/parport/parport0/devices/active", "close 100"));
  EXPECT_THAT(os.open_fds, IsEmpty());
  EXPECT_EQ(why, c.why);
  EXPECT_TRUE(claim.PortInUseElsewhere());
  EXPECT_EQ(claim.Claimed(), nullptr);

  claim.Close();  // nothing was kept, so nothing is released
  EXPECT_EQ(os.calls.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(
    , PpdevClaimFailure,
    testing::Values(
        ClaimErrorCase{"AnotherDriverHoldsIt", EBUSY, "none\n",
                       "cannot claim /dev/parport0: Device or resource busy; port busy: another "
                       "program holds it (is Zelvok Jtag already running?)"},
        // The kernel refuses a second device on a port registered exclusively (PPEXCL).
        ClaimErrorCase{"HeldExclusively", ENXIO, "ppdev0\n",
                       "cannot claim /dev/parport0: No such device or address; port busy: ppdev0 "
                       "holds it (another program, through ppdev)"},
        ClaimErrorCase{"HeldLongerThanTheWait", ETIMEDOUT, "lp0\n",
                       "cannot claim /dev/parport0 within 3 s; port busy: lp0 holds it (the lp "
                       "printer driver: 'sudo rmmod lp' when nothing is printing)"},
        ClaimErrorCase{"HeldByADriverOfAnotherName", ETIMEDOUT, "plip0\n",
                       "cannot claim /dev/parport0 within 3 s; port busy: plip0 holds it"},
        ClaimErrorCase{"HolderNotListed", ETIMEDOUT, std::nullopt,
                       "cannot claim /dev/parport0 within 3 s; port busy: another program holds "
                       "it (is Zelvok Jtag already running?)"},
        ClaimErrorCase{"StoppedWhileWaiting", EINTR, "ppdev0\n",
                       "cannot claim /dev/parport0: Interrupted system call; stopped while waiting "
                       "for the port, which ppdev0 holds"}),
    [](const testing::TestParamInfo<ClaimErrorCase>& info) { return info.param.name; });

TEST(PpdevLock, ASecondInstanceIsToldThePortIsBusyInsteadOfWaitingInTheClaim) {
  FakeOsCalls os;
  os.lock_error = EWOULDBLOCK;
  PpdevClaim driver(os);
  std::string why;

  EXPECT_FALSE(driver.Open(port::kLpt1Base, why));
  EXPECT_THAT(os.calls, ElementsAre("open /dev/parport0", "lock 100", "close 100"));
  EXPECT_THAT(why, StartsWith("cannot lock /dev/parport0: "));
  EXPECT_THAT(why, HasSubstr(kBusyRemedy));
  EXPECT_TRUE(driver.PortInUseElsewhere());
}

// --- holding and giving back ----------------------------------------------------------------

struct DeviceCase {
  const char* name;
  std::uint16_t base;
  const char* device;
};

class PpdevAccess : public testing::TestWithParam<DeviceCase> {
 protected:
  FakeOsCalls os;
};

TEST_P(PpdevAccess, OpensTheDeviceOfThePortAndClaimsIt) {
  PpdevClaim driver(os);
  std::string why;

  EXPECT_TRUE(driver.Open(GetParam().base, why));
  EXPECT_THAT(os.calls,
              ElementsAre(std::string("open ") + GetParam().device, "lock 100", "claim 100"));
  EXPECT_THAT(os.open_fds, ElementsAre(100));
}

TEST_P(PpdevAccess, CloseReleasesTheClaimThenClosesTheDeviceOnce) {
  PpdevClaim driver(os);
  std::string why;
  driver.Open(GetParam().base, why);
  os.calls.clear();

  EXPECT_TRUE(driver.Close());
  EXPECT_TRUE(driver.Close());
  EXPECT_THAT(os.calls, ElementsAre("release 100", "close 100"));
  EXPECT_THAT(os.open_fds, IsEmpty());
}

// Every access of a claimed port is one ioctl on its descriptor, through the system calls;
// none before the claim or after the release.
TEST_P(PpdevAccess, EachAccessIsOneIoctlOnTheClaimedDeviceOnlyWhileClaimed) {
  PpdevClaim driver(os);
  std::string why;
  driver.Out(GetParam().base, 1);
  ASSERT_TRUE(driver.Open(GetParam().base, why));
  driver.Out(GetParam().base, 5);
  EXPECT_EQ(driver.In(static_cast<std::uint16_t>(GetParam().base + 1)), os.status_register);
  driver.Close();
  driver.Out(GetParam().base, 7);
  EXPECT_EQ(driver.In(static_cast<std::uint16_t>(GetParam().base + 1)), 0);
  EXPECT_THAT(os.instructions, ElementsAre("PPWDATA 100=5", "PPRSTATUS 100"));
}

INSTANTIATE_TEST_SUITE_P(
    , PpdevAccess,
    testing::Values(DeviceCase{"Lpt1IsParport0", port::kLpt1Base, "/dev/parport0"},
                    DeviceCase{"Lpt2IsParport1", port::kLpt2Base, "/dev/parport1"}),
    [](const testing::TestParamInfo<DeviceCase>& info) { return info.param.name; });

TEST(PpdevRelease, AFailedStepIsReportedAndTheOtherStillRuns) {
  struct Case {
    const char* name;
    int release_error;
    int close_error;
  };
  for (const Case& c : {Case{"release fails", EIO, 0}, Case{"close fails", 0, EIO}}) {
    SCOPED_TRACE(c.name);
    FakeOsCalls os;
    PpdevClaim driver(os);
    std::string why;
    driver.Open(port::kLpt1Base, why);
    os.release_error = c.release_error;
    os.close_error = c.close_error;

    EXPECT_FALSE(driver.Close());
    EXPECT_THAT(os.calls, ElementsAre("open /dev/parport0", "lock 100", "claim 100", "release 100",
                                      "close 100"));
  }
}

TEST(PpdevRelease, DestroyingAnOpenDriverGivesThePortBack) {
  FakeOsCalls os;
  {
    PpdevClaim driver(os);
    std::string why;
    driver.Open(port::kLpt1Base, why);
  }
  EXPECT_THAT(os.calls, ElementsAre("open /dev/parport0", "lock 100", "claim 100", "release 100",
                                    "close 100"));
  EXPECT_THAT(os.open_fds, IsEmpty());
}

}  // namespace
