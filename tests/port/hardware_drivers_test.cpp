// The port layer over the real drivers and faked system calls: ppdev before direct I/O, what
// the user reads on stderr when neither can be had, and nothing left open or granted at close.
#include "port/hardware_drivers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "port/lpt_port.h"
#include "tests/port/fake_os_calls.h"

namespace {

using port::LptPort;
using port_testing::FakeOsCalls;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr std::uint16_t kLpt1Second = port::kLpt1Base + port::kSecondBlockOffset;

class HardwarePort : public testing::Test {
 protected:
  FakeOsCalls os;  // outlives the port layer and its drivers
  LptPort lpt{[this] { return port::MakeHardwareDrivers(os); }};
};

TEST_F(HardwarePort, PpdevIsUsedWhenItsDeviceOpensAndDirectIoIsNotTried) {
  EXPECT_TRUE(lpt.OpenPortAccess(port::kLpt1Base, kLpt1Second));
  EXPECT_TRUE(lpt.ClosePortAccess(port::kLpt1Base, kLpt1Second));

  EXPECT_THAT(os.calls, ElementsAre("open /dev/parport0", "lock 100", "claim 100", "release 100",
                                    "close 100"));
}

TEST_F(HardwarePort, DirectIoStandsInWhenPpdevCannotBeOpened) {
  os.open_error["/dev/parport0"] = ENOENT;

  CaptureStderr();
  EXPECT_TRUE(lpt.OpenPortAccess(port::kLpt1Base, kLpt1Second));
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(os.granted_ports, (std::set<std::uint16_t>{0x378, 0x379, 0x37A}));

  EXPECT_TRUE(lpt.ClosePortAccess(port::kLpt1Base, kLpt1Second));
  EXPECT_THAT(os.granted_ports, IsEmpty());
  EXPECT_THAT(os.calls,
              ElementsAre("open /dev/parport0", "ioperm 0x378 3 on", "ioperm 0x378 3 off"));
}

TEST_F(HardwarePort, WhenNeitherCanBeHadStderrSaysWhyForEach) {
  os.open_error["/dev/parport0"] = EACCES;
  os.grant_error[port::kLpt1Base] = EPERM;

  CaptureStderr();
  EXPECT_FALSE(lpt.OpenPortAccess(port::kLpt1Base, kLpt1Second));
  EXPECT_EQ(GetCapturedStderr(),
            "zelvok-jtag: cannot open /dev/parport0: Permission denied; permission missing: "
            "join the lp group ('sudo usermod -aG lp $USER', then log in again)\n"
            "zelvok-jtag: cannot get direct I/O to ports 0x378-0x37A: Operation not permitted; "
            "permission missing: direct I/O needs root or CAP_SYS_RAWIO\n");
  EXPECT_THAT(os.open_fds, IsEmpty());
  EXPECT_THAT(os.granted_ports, IsEmpty());
}

// A port in use by another program is reported, never driven behind its owner's back.
TEST_F(HardwarePort, PortInUseElsewhereIsNotReachedThroughDirectIo) {
  struct {
    const char* name;
    int lock_error;
    int claim_error;
  } cases[] = {{"AnotherInstanceHoldsTheDevice", EWOULDBLOCK, 0},
               {"AnotherDriverHoldsThePort", 0, EBUSY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOsCalls busy;
    busy.lock_error = c.lock_error;
    busy.claim_error = c.claim_error;
    LptPort port{[&busy] { return port::MakeHardwareDrivers(busy); }};
    CaptureStderr();
    EXPECT_FALSE(port.OpenPortAccess(port::kLpt1Base, kLpt1Second));
    const std::string err = GetCapturedStderr();
    EXPECT_THAT(err, testing::HasSubstr("/dev/parport0"));
    EXPECT_THAT(err, testing::HasSubstr("port busy"));
    EXPECT_THAT(busy.calls, testing::Not(testing::Contains(testing::StartsWith("ioperm"))));
    EXPECT_THAT(busy.open_fds, IsEmpty());
  }
}

TEST_F(HardwarePort, ChangingToLpt2ClaimsParport1BeforeParport0IsReleased) {
  lpt.OpenPortAccess(port::kLpt1Base, kLpt1Second);

  EXPECT_TRUE(lpt.FollowPortBase(port::kLpt2Base));
  EXPECT_THAT(os.calls,
              ElementsAre("open /dev/parport0", "lock 100", "claim 100", "open /dev/parport1",
                          "lock 101", "claim 101", "release 100", "close 100"));
  EXPECT_THAT(os.open_fds, ElementsAre(101));
}

}  // namespace
