// The claimed port with its direct data path, over faked system calls: the order of the calls
// from the claim to the release, which base the instructions reach, the fall-back to ioctls on
// the same claim when I/O permission is refused, and a close that gives back everything
// whatever step fails.
#include "port/linux/claimed_port_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "port/linux/parport_base.h"
#include "port/lpt_port.h"
#include "port/lpt_table.h"
#include "tests/port/fake_os_calls.h"

namespace {

using port::ClaimedPortDriver;
using port_testing::FakeOsCalls;
using testing::AnyOf;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

// A ClaimedPortDriver runs here over FakeOsCalls, which logs system calls as text in calls and
// data accesses in instructions, and the tests compare those logs in order. Contents of the
// base-addr file and errors are planted in the fake before the step they should affect: before
// Open for claims and permissions, between Open and Close for failing closes. Clearing calls after
// Open leaves the log of Close standing alone. The 100 in the logs is the descriptor the fake
// hands out for the claimed device.
constexpr const char* kLpt1BaseRead = "read /proc/sys/dev/parport/parport0/base-addr";
constexpr const char* kLpt2BaseRead = "read /proc/sys/dev/parport/parport1/base-addr";
constexpr std::uint8_t kSomeByte = 5;

// The sum of two 16-bit values is an int in C++, hence the cast back to the width of a port
// address.
std::uint16_t SecondBlockOf(std::uint16_t base) {
  return static_cast<std::uint16_t>(base + port::kSecondBlockOffset);
}

class ClaimedPort : public testing::Test {
 protected:
  // On a refusal the driver writes its reason into why, which the tests of refused claims read.
  bool Open(std::uint16_t base = port::kLpt1Base) {
    return driver.Open(base, SecondBlockOf(base), why);
  }
  // One data write and one status read as the JTAG layer makes them, on the LPT's usual base.
  void OneClockOfAccesses(std::uint16_t lpt_base) {
    // The address is the LPT's usual base even when the card sits elsewhere, because moving the
    // access to the real base is the driver's work. The byte 5 shows up in the logs as =5.
    driver.Registers().Out(lpt_base, kSomeByte);
    driver.Registers().In(static_cast<std::uint16_t>(lpt_base + port::kStatusOffset));
  }

  FakeOsCalls os;  // outlives the driver
  ClaimedPortDriver driver{os};
  std::string why;
};

TEST_F(ClaimedPort, ClaimThenBaseThenIopermAndAtCloseIopermOffBeforeTheRelease) {
  // The file holds two decimal numbers, of which the first is the base: 888 is 0x378. The grant
  // then covers three ports, 0x378 to 0x37A.
  os.text_files[port::kLpt1.base_addr_file] = "888\t1912\n";

  ASSERT_TRUE(Open());
  EXPECT_THAT(os.calls, ElementsAre("open /dev/parport0", "lock 100", "claim 100", kLpt1BaseRead,
                                    "ioperm 0x378 3 on"));
  os.calls.clear();

  EXPECT_TRUE(driver.Close());
  // Permission ends while the claim is still held, so at no moment may instructions reach the port
  // without a claim behind them.
  EXPECT_THAT(os.calls, ElementsAre("ioperm 0x378 3 off", "release 100", "close 100"));
  EXPECT_TRUE(driver.Close());  // given back already: nothing more happens
  EXPECT_EQ(os.calls.size(), 3u);
  EXPECT_THAT(os.granted_ports, IsEmpty());
  EXPECT_THAT(os.open_fds, IsEmpty());
  // The description and the real base belong to an open port and are empty again after Close.
  EXPECT_EQ(driver.Describe(), "");
  EXPECT_EQ(driver.RealBase(), std::nullopt);

  // An access that slips through after close must not run an instruction without permission.
  driver.Registers().Out(port::kLpt1Base, kSomeByte);
  EXPECT_THAT(os.instructions, IsEmpty());
}

TEST_F(ClaimedPort, DestroyingAnOpenDriverGivesBackInCloseOrder) {
  {
    // The inner scope runs the destructor before the log is read. No base-addr file is planted, so
    // the base is the assumed 0x278.
    ClaimedPortDriver held(os);
    ASSERT_TRUE(held.Open(port::kLpt2Base, SecondBlockOf(port::kLpt2Base), why));
    os.calls.clear();
  }
  EXPECT_THAT(os.calls, ElementsAre("ioperm 0x278 3 off", "release 100", "close 100"));
  EXPECT_THAT(os.granted_ports, IsEmpty());
}

// --- which base the instructions reach ------------------------------------------------------

struct BaseCase {
  const char* name;
  std::uint16_t lpt_base;               // the port the caller asks for and addresses
  // Nothing and an empty string are different cases: the first has no file to read, the second a
  // file without an address. Both fall back to the usual base, but the description gives a
  // different reason.
  std::optional<std::string> contents;  // of its base-addr file; nothing: no such file
  std::uint16_t real_base;              // where data writes go; status reads one above
  std::vector<std::string> calls;       // from the base read on
  const char* base_text;                // the description's part about the base
};

class ClaimedPortBase : public ClaimedPort, public testing::WithParamInterface<BaseCase> {};

TEST_P(ClaimedPortBase, DataAndStatusGoToTheBaseTheSystemGivesWhateverAddressIsUsed) {
  const BaseCase& c = GetParam();
  // FindLpt returns a pointer that is used unchecked here, so a case's lpt_base must be one the
  // table knows.
  const char* file = port::FindLpt(c.lpt_base)->base_addr_file;
  if (c.contents) os.text_files[file] = *c.contents;

  ASSERT_TRUE(Open(c.lpt_base));
  OneClockOfAccesses(c.lpt_base);

  // The first three calls, open, lock and claim, are the same for each case and are left out of
  // the comparison.
  EXPECT_THAT(std::vector<std::string>(os.calls.begin() + 3, os.calls.end()),
              ElementsAreArray(c.calls));
  // For the PCIe card 59392 is 0xE800: a write to 0x378 must come out at 0xE800 and a read of
  // 0x379 at 0xE801.
  EXPECT_THAT(os.instructions,
              ElementsAre("outb " + port::PortHex(c.real_base) + "=5",
                          "inb " + port::PortHex(static_cast<std::uint16_t>(c.real_base + 1))));
  EXPECT_EQ(driver.RealBase(), c.real_base);
  EXPECT_EQ(driver.Describe(), std::string(port::FindLpt(c.lpt_base)->device) + " claimed, " +
                                   c.base_text + ", direct I/O (inb/outb, ioperm)");
}

// The first three cases take the base from the file, and a second number of 0 does not spoil the
// first. The last three keep the usual base, and their text says assumed with the reason, so a
// user can tell a base that was read from one that was not.
INSTANTIATE_TEST_SUITE_P(
    , ClaimedPortBase,
    testing::Values(
        BaseCase{"Lpt1AtItsUsualBase",
                 port::kLpt1Base,
                 "888\t1912\n",
                 0x378,
                 {kLpt1BaseRead, "ioperm 0x378 3 on"},
                 "base 0x378 from /proc/sys/dev/parport/parport0/base-addr"},
        BaseCase{"Lpt1OnAPcieCard",
                 port::kLpt1Base,
                 "59392\t59384\n",
                 0xE800,
                 {kLpt1BaseRead, "ioperm 0xE800 3 on"},
                 "base 0xE800 from /proc/sys/dev/parport/parport0/base-addr"},
        BaseCase{"Lpt2OnAPciCardWithoutEcpBlock",
                 port::kLpt2Base,
                 "53248\t0\n",
                 0xD000,
                 {kLpt2BaseRead, "ioperm 0xD000 3 on"},
                 "base 0xD000 from /proc/sys/dev/parport/parport1/base-addr"},
        BaseCase{"Lpt1FileMissing",
                 port::kLpt1Base,
                 std::nullopt,
                 0x378,
                 {kLpt1BaseRead, "ioperm 0x378 3 on"},
                 "base 0x378 assumed (/proc/sys/dev/parport/parport0/base-addr: No such file or "
                 "directory)"},
        BaseCase{"Lpt2FileMalformed",
                 port::kLpt2Base,
                 "none\n",
                 0x278,
                 {kLpt2BaseRead, "ioperm 0x278 3 on"},
                 "base 0x278 assumed (/proc/sys/dev/parport/parport1/base-addr holds no port "
                 "address)"},
        BaseCase{"Lpt1FileEmpty",
                 port::kLpt1Base,
                 "",
                 0x378,
                 {kLpt1BaseRead, "ioperm 0x378 3 on"},
                 "base 0x378 assumed (/proc/sys/dev/parport/parport0/base-addr holds no port "
                 "address)"}),
    [](const testing::TestParamInfo<BaseCase>& info) { return info.param.name; });

// --- I/O permission refused, or reached by iopl ---------------------------------------------

struct PermissionCase {
  const char* name;
  const char* contents;            // of LPT1's base-addr file
  int ioperm_error;                // for the base
  // A 0 here means iopl would succeed if asked. In the cases with a low base that makes the
  // missing iopl call in grant the driver's own choice and not a refusal.
  int iopl_error;                  // for iopl(3)
  std::vector<std::string> grant;  // the calls after the base read
  // Only what was granted is taken back: after a refusal there is no ioperm or iopl call here,
  // just the release and the close.
  std::vector<std::string> close;  // the calls of Close
  const char* data_path;           // the description's last part
  bool direct;                     // whether the accesses are instructions
};

class ClaimedPortPermission : public ClaimedPort,
                              public testing::WithParamInterface<PermissionCase> {};

TEST_P(ClaimedPortPermission, ARefusalKeepsTheClaimAndSendsTheDataByIoctls) {
  const PermissionCase& c = GetParam();
  os.text_files[port::kLpt1.base_addr_file] = c.contents;
  // The parse result is used unchecked, so contents must hold a valid base. The error is then
  // planted under that same base, 0x378 or 0xE800.
  const std::uint16_t base = *port::ParseBaseAddr(c.contents);
  os.grant_error[base] = c.ioperm_error;
  os.iopl_error[port::kIoplAllPorts] = c.iopl_error;

  // The open succeeds although ioperm fails in each of these cases, because the claim alone is
  // enough to move data through ioctls.
  ASSERT_TRUE(Open()) << "a refused permission is no failure of the open";
  OneClockOfAccesses(port::kLpt1Base);
  // Four calls are skipped: open, lock, claim and the base read.
  EXPECT_THAT(std::vector<std::string>(os.calls.begin() + 4, os.calls.end()),
              ElementsAreArray(c.grant));
  EXPECT_THAT(os.open_fds, ElementsAre(100)) << "the same claim carries on";
  // The data go by instructions where they are permitted, else by the claim's ioctls.
  const std::vector<std::string> by_ioctls = {"PPWDATA 100=5", "PPRSTATUS 100"};
  if (c.direct) {
    ASSERT_EQ(os.instructions.size(), 2u);
    // The fake marks an instruction run without permission with this ending, so its absence shows
    // that iopl 3 really covers the ports being used.
    for (const std::string& instruction : os.instructions)
      EXPECT_THAT(instruction, Not(testing::EndsWith("NOT PERMITTED")));
    EXPECT_NE(os.instructions, by_ioctls);
  } else {
    EXPECT_EQ(os.instructions, by_ioctls);
  }
  EXPECT_THAT(driver.Describe(), testing::EndsWith(c.data_path));

  os.calls.clear();
  EXPECT_TRUE(driver.Close());
  EXPECT_THAT(os.calls, ElementsAreArray(c.close));
  // The I/O level must be back at none whether or not it was ever raised.
  EXPECT_EQ(os.io_level, port::kIoplNone);
}

// The same EINVAL leads two ways: at 0x378 the driver settles for ioctls, while at 0xE800 it goes
// on to ask for iopl 3. If that is refused too, the description names the iopl refusal and not the
// earlier one from ioperm. The range in the text is the three ports from the base on, such as
// 0xE800-0xE802.
INSTANTIATE_TEST_SUITE_P(
    , ClaimedPortPermission,
    testing::Values(
        PermissionCase{"NotRoot",
                       "888\t1912\n",
                       EPERM,
                       0,
                       {"ioperm 0x378 3 on"},
                       {"release 100", "close 100"},
                       "data through ppdev ioctls (ioperm on 0x378-0x37A refused: Operation not "
                       "permitted)",
                       false},
        PermissionCase{"KernelWithoutPortIo",
                       "888\t1912\n",
                       ENOSYS,
                       0,
                       {"ioperm 0x378 3 on"},
                       {"release 100", "close 100"},
                       "data through ppdev ioctls (ioperm on 0x378-0x37A refused: Function not "
                       "implemented)",
                       false},
        // iopl opens every port: never asked for one that ioperm could grant.
        PermissionCase{"LowBaseRefusedIsNotWidenedToIopl",
                       "888\t1912\n",
                       EINVAL,
                       0,
                       {"ioperm 0x378 3 on"},
                       {"release 100", "close 100"},
                       "data through ppdev ioctls (ioperm on 0x378-0x37A refused: Invalid "
                       "argument)",
                       false},
        PermissionCase{"HighBaseBeyondAnOldKernelsIopermTakesIopl",
                       "59392\t59384\n",
                       EINVAL,
                       0,
                       {"ioperm 0xE800 3 on", "iopl 3"},
                       {"iopl 0", "release 100", "close 100"},
                       ", direct I/O (inb/outb, iopl 3)",
                       true},
        PermissionCase{"HighBaseIoplRefused",
                       "59392\t59384\n",
                       EINVAL,
                       EPERM,
                       {"ioperm 0xE800 3 on", "iopl 3"},
                       {"release 100", "close 100"},
                       "data through ppdev ioctls (iopl 3 for 0xE800-0xE802 refused: Operation "
                       "not permitted)",
                       false}),
    [](const testing::TestParamInfo<PermissionCase>& info) { return info.param.name; });

// --- a close whose steps fail ---------------------------------------------------------------

TEST_F(ClaimedPort, EveryStepOfCloseRunsEvenWhenOneBeforeItFails) {
  struct Case {
    const char* name;
    const char* contents;  // of LPT1's base-addr file
    // A plain function pointer is enough, because the lambdas in the table capture nothing and
    // change only the fake passed to them.
    void (*fail)(FakeOsCalls&);
    std::vector<std::string> close;
  };
  const Case cases[] = {
      {"IopermOffRefused",
       "888\t1912\n",
       [](FakeOsCalls& f) { f.drop_error[0x378] = EINVAL; },
       {"ioperm 0x378 3 off", "release 100", "close 100"}},
      {"IoplZeroRefused",
       "59392\t0\n",
       [](FakeOsCalls& f) { f.iopl_error[port::kIoplNone] = EPERM; },
       {"iopl 0", "release 100", "close 100"}},
      {"ReleaseFails",
       "888\t1912\n",
       [](FakeOsCalls& f) { f.release_error = EIO; },
       {"ioperm 0x378 3 off", "release 100", "close 100"}},
      {"CloseFails",
       "888\t1912\n",
       [](FakeOsCalls& f) { f.close_error = EIO; },
       {"ioperm 0x378 3 off", "release 100", "close 100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOsCalls failing;
    failing.text_files[port::kLpt1.base_addr_file] = c.contents;
    // The error is tied to 0xE800, so it touches only the case whose file says 59392. That case
    // then holds its port by iopl and must give it back with iopl 0.
    failing.grant_error[0xE800] = EINVAL;  // the old kernel of the iopl case
    ClaimedPortDriver claimed(failing);
    ASSERT_TRUE(claimed.Open(port::kLpt1Base, SecondBlockOf(port::kLpt1Base), why));
    // The failure is planted only after Open has succeeded, so it strikes the steps of Close and
    // nothing before them.
    c.fail(failing);
    failing.calls.clear();

    // One failed step makes the result false, yet the log must still show the steps after it.
    // Stopping early would leave the port claimed or the descriptor open.
    EXPECT_FALSE(claimed.Close());
    EXPECT_THAT(failing.calls, ElementsAreArray(c.close));
    // A failed step is not tried again: the second Close has nothing left to do, returns true and
    // adds no call to the log.
    EXPECT_TRUE(claimed.Close()) << "nothing is given back twice";
    EXPECT_EQ(failing.calls.size(), c.close.size());
  }
}

// --- refusals of the claim ------------------------------------------------------------------

// Every refusal of the ppdev claim stays as it was, and no base is read or granted after one.
TEST_F(ClaimedPort, ARefusedClaimReadsNoBaseAsksNoPermissionAndLeavesNothingOpen) {
  struct Case {
    const char* name;
    void (*fail)(FakeOsCalls&);
    // Only the beginning of the message is compared, so text after these words does not matter to
    // the test.
    const char* why;
    // A missing device node is the one case where nobody else holds the port. A failed lock and
    // both claim errors count as in use elsewhere.
    bool in_use_elsewhere;
  };
  const Case cases[] = {
      {"NoDeviceNode", [](FakeOsCalls& f) { f.open_error["/dev/parport0"] = ENOENT; },
       "cannot open /dev/parport0: No such file or directory; port missing", false},
      {"AnotherInstance", [](FakeOsCalls& f) { f.lock_error = EWOULDBLOCK; },
       "cannot lock /dev/parport0: Resource temporarily unavailable; port busy", true},
      {"LpHoldsThePort", [](FakeOsCalls& f) { f.claim_error = EBUSY; },
       "cannot claim /dev/parport0: Device or resource busy; port busy", true},
      {"HeldExclusively", [](FakeOsCalls& f) { f.claim_error = ENXIO; },
       "cannot claim /dev/parport0: No such device or address; port busy", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOsCalls refusing;
    // Here the error must be in place before Open, unlike in the close test, because the claim
    // itself is to fail.
    c.fail(refusing);
    ClaimedPortDriver claimed(refusing);

    EXPECT_FALSE(claimed.Open(port::kLpt1Base, SecondBlockOf(port::kLpt1Base), why));
    EXPECT_THAT(why, StartsWith(c.why));
    EXPECT_EQ(claimed.PortInUseElsewhere(), c.in_use_elsewhere);
    // No call in the log may be a base read, an ioperm or an iopl: a port that was not claimed
    // must not be opened to instructions.
    EXPECT_THAT(refusing.calls,
                Not(Contains(AnyOf(kLpt1BaseRead, StartsWith("ioperm"), StartsWith("iopl")))));
    // When the lock or the claim fails the device is already open, so the driver has to close it
    // on its way out.
    EXPECT_THAT(refusing.open_fds, IsEmpty());
    EXPECT_EQ(claimed.Describe(), "");
  }
}

}  // namespace
