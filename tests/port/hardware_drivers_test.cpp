// The port layer over the real drivers and faked system calls: the claimed ppdev port before
// direct I/O without ppdev, the reasons kept when neither can be had, and nothing left open or
// granted at close.
#include "port/hardware_drivers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "port/linux/parport_base.h"
#include "port/lpt_port.h"
#include "port/lpt_table.h"
#include "tests/port/fake_os_calls.h"

namespace {

using port::LptPort;
using port_testing::FakeOsCalls;
using testing::AnyOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr std::uint16_t kLpt1Second = port::kLpt1Base + port::kSecondBlockOffset;

class HardwarePort : public testing::Test {
 protected:
  FakeOsCalls os;  // outlives the port layer and its drivers
  LptPort lpt{[this] { return port::MakeHardwareDrivers(os); }};
};

TEST_F(HardwarePort, AClaimedPortWithIopermIsDrivenByInbOutbAndDirectIoIsNotTried) {
  os.text_files[port::kLpt1.base_addr_file] = "888\t1912\n";

  EXPECT_TRUE(lpt.OpenPortAccess(port::kLpt1Base, kLpt1Second));
  lpt.PortOut(port::kLpt1Base, 5);
  EXPECT_EQ(lpt.PortIn(port::kLpt1Base + port::kStatusOffset), os.status_register);
  EXPECT_EQ(lpt.AccessDescription(),
            "/dev/parport0 claimed, base 0x378 from /proc/sys/dev/parport/parport0/base-addr, "
            "direct I/O (inb/outb, ioperm)");
  EXPECT_TRUE(lpt.ClosePortAccess(port::kLpt1Base, kLpt1Second));

  EXPECT_THAT(os.instructions, ElementsAre("outb 0x378=5", "inb 0x379"));
  EXPECT_THAT(os.calls,
              ElementsAre("open /dev/parport0", "lock 100", "claim 100",
                          "read /proc/sys/dev/parport/parport0/base-addr", "ioperm 0x378 3 on",
                          "ioperm 0x378 3 off", "release 100", "close 100"));
  EXPECT_THAT(os.granted_ports, IsEmpty());
  EXPECT_THAT(os.open_fds, IsEmpty());
}

TEST_F(HardwarePort, DirectIoStandsInWhenPpdevCannotBeOpened) {
  os.open_error["/dev/parport0"] = ENOENT;

  EXPECT_TRUE(lpt.OpenPortAccess(port::kLpt1Base, kLpt1Second));
  EXPECT_THAT(lpt.LastOpenFailures(), IsEmpty());
  EXPECT_EQ(os.granted_ports, (std::set<std::uint16_t>{0x378, 0x379, 0x37A}));
  EXPECT_EQ(lpt.AccessDescription(),
            "direct I/O (inb/outb) on 0x378-0x37A, port not claimed through ppdev");

  EXPECT_TRUE(lpt.ClosePortAccess(port::kLpt1Base, kLpt1Second));
  EXPECT_THAT(os.granted_ports, IsEmpty());
  EXPECT_THAT(os.calls,
              ElementsAre("open /dev/parport0", "read /proc/sys/dev/parport/parport0/base-addr",
                          "read /proc/sys/dev/parport/parport1/base-addr", "ioperm 0x378 3 on",
                          "ioperm 0x378 3 off"));
}

// The capability without the lp group: ppdev refuses the device, and the port it would have
// claimed is not taken behind the kernel's back either.
TEST_F(HardwarePort, APortTheKernelListsIsNeverTakenByDirectIoWhileItsDeviceExists) {
  os.text_files[port::kLpt1.base_addr_file] = "888\t1912\n";
  os.open_error["/dev/parport0"] = EACCES;

  EXPECT_FALSE(lpt.OpenPortAccess(port::kLpt1Base, kLpt1Second));
  EXPECT_THAT(lpt.LastOpenFailures(),
              ElementsAre(StartsWith("cannot open /dev/parport0: Permission denied; permission "
                                     "missing: join the lp group"),
                          "no direct I/O to ports 0x378-0x37A: the kernel has them as its port "
                          "/dev/parport0 (LPT1), which is reached only by claiming that device"));
  EXPECT_THAT(os.calls, Not(Contains(AnyOf(StartsWith("ioperm"), StartsWith("iopl")))));
  EXPECT_THAT(os.open_fds, IsEmpty());
}

TEST_F(HardwarePort, WhenNeitherCanBeHadTheReasonOfEachIsKeptAndNothingIsPrinted) {
  os.open_error["/dev/parport0"] = EACCES;
  os.grant_error[port::kLpt1Base] = EPERM;

  CaptureStderr();
  EXPECT_FALSE(lpt.OpenPortAccess(port::kLpt1Base, kLpt1Second));
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_THAT(lpt.LastOpenFailures(),
              ElementsAre("cannot open /dev/parport0: Permission denied; permission missing: "
                          "join the lp group ('sudo usermod -aG lp $USER', then log in again)",
                          "cannot get direct I/O to ports 0x378-0x37A: Operation not permitted; "
                          "permission missing: direct I/O needs root or CAP_SYS_RAWIO"));
  EXPECT_THAT(os.open_fds, IsEmpty());
  EXPECT_THAT(os.granted_ports, IsEmpty());
}

// A port in use by another program is reported, never driven behind its owner's back: not by
// direct I/O without ppdev, and not by asking for I/O permission on it either.
TEST_F(HardwarePort, PortInUseElsewhereIsNotReachedThroughDirectIo) {
  struct {
    const char* name;
    int lock_error;
    int claim_error;
    const char* remedy;
  } cases[] = {{"AnotherInstanceHoldsTheDevice", EWOULDBLOCK, 0, "port busy"},
               {"AnotherDriverHoldsThePort", 0, EBUSY, "port busy"},
               {"AnotherProgramHoldsItExclusively", 0, ENXIO, "port busy"},
               {"AnotherProgramHoldsItPastTheWait", 0, ETIMEDOUT, "port busy"},
               {"TheWaitForItWasStopped", 0, EINTR, "stopped while waiting for the port"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOsCalls busy;
    busy.lock_error = c.lock_error;
    busy.claim_error = c.claim_error;
    LptPort port{[&busy] { return port::MakeHardwareDrivers(busy); }};
    EXPECT_FALSE(port.OpenPortAccess(port::kLpt1Base, kLpt1Second));
    ASSERT_EQ(port.LastOpenFailures().size(), 1u);
    EXPECT_THAT(port.LastOpenFailures()[0], HasSubstr("/dev/parport0"));
    EXPECT_THAT(port.LastOpenFailures()[0], HasSubstr(c.remedy));
    EXPECT_THAT(busy.calls, Not(Contains(AnyOf(StartsWith("ioperm"), StartsWith("iopl")))));
    EXPECT_THAT(busy.open_fds, IsEmpty());
  }
}

TEST_F(HardwarePort, ChangingToLpt2ClaimsParport1BeforeParport0IsReleased) {
  lpt.OpenPortAccess(port::kLpt1Base, kLpt1Second);

  EXPECT_TRUE(lpt.FollowPortBase(port::kLpt2Base));
  EXPECT_THAT(os.calls,
              ElementsAre("open /dev/parport0", "lock 100", "claim 100",
                          "read /proc/sys/dev/parport/parport0/base-addr", "ioperm 0x378 3 on",
                          "open /dev/parport1", "lock 101", "claim 101",
                          "read /proc/sys/dev/parport/parport1/base-addr", "ioperm 0x278 3 on",
                          "ioperm 0x378 3 off", "release 100", "close 100"));
  EXPECT_THAT(os.open_fds, ElementsAre(101));
  EXPECT_EQ(os.granted_ports, (std::set<std::uint16_t>{0x278, 0x279, 0x27A}));
}

}  // namespace
