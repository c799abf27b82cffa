// Looking at a port for a listing, over faked system calls: what is reported for each state a
// port can be in, that the reason is word for word the one an open would give, and that looking
// never claims a port nor leaves its device open.
#include "port/port_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "port/linux/claimed_port_ppdev.h"
#include "port/linux/parport_base.h"
#include "port/lpt_port.h"
#include "port/lpt_table.h"
#include "tests/port/fake_os_calls.h"

namespace {

using port::PortAvailability;
using port_testing::FakeOsCalls;
using testing::Contains;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Not;

struct ProbeCase {
  const char* name;
  std::uint16_t lpt_base;
  std::optional<std::string> contents;  // of its base-addr file; nothing: no such file
  void (*fail)(FakeOsCalls&);           // the fault the system shows, or null
  const char* device;
  std::optional<std::uint16_t> base;
  PortAvailability availability;
  std::vector<std::string> calls;
};

class Probe : public testing::TestWithParam<ProbeCase> {
 protected:
  // The fake as the case sets it up.
  static void Prepare(FakeOsCalls& os, const ProbeCase& c) {
    if (c.contents) os.text_files[port::FindLpt(c.lpt_base)->base_addr_file] = *c.contents;
    if (c.fail) c.fail(os);
  }
};

TEST_P(Probe, SaysWhereThePortIsAndWhetherItOpensAndLeavesNothingOpenOrClaimed) {
  const ProbeCase& c = GetParam();
  FakeOsCalls os;
  Prepare(os, c);

  const port::PortProbe probe = port::ProbePort(os, c.lpt_base);
  EXPECT_EQ(probe.device, c.device);
  EXPECT_EQ(probe.base, c.base);
  EXPECT_EQ(probe.availability, c.availability);
  EXPECT_THAT(os.calls, ElementsAreArray(c.calls));
  EXPECT_THAT(os.calls, Not(Contains("claim 100")));
  EXPECT_THAT(os.open_fds, IsEmpty());
}

// What follows the first "; " of a reason: the remedy.
std::string RemedyOf(const std::string& why) {
  const auto at = why.find("; ");
  return at == std::string::npos ? why : why.substr(at + 2);
}

TEST_P(Probe, TheReasonIsTheOneAnOpenOfThePortWouldGive) {
  const ProbeCase& c = GetParam();
  FakeOsCalls looked_at, opened;
  Prepare(looked_at, c);
  Prepare(opened, c);

  const port::PortProbe probe = port::ProbePort(looked_at, c.lpt_base);
  port::PpdevClaim driver(opened);
  std::string why;
  const bool opens = driver.Open(c.lpt_base, why);
  EXPECT_EQ(opens, probe.availability == PortAvailability::kOpenable);
  if (opens) {
    EXPECT_EQ(probe.why, "");
  } else if (opened.claim_error != 0) {
    // The open waited in a claim the probe never makes: the same remedy, its own first part.
    EXPECT_EQ(RemedyOf(probe.why), RemedyOf(why));
  } else {
    EXPECT_EQ(probe.why, why);
  }
}

constexpr const char* kRead0 = "read /proc/sys/dev/parport/parport0/base-addr";
constexpr const char* kRead1 = "read /proc/sys/dev/parport/parport1/base-addr";
constexpr const char* kActive0 = "read /proc/sys/dev/parport/parport0/devices/active";
constexpr const char* kActive1 = "read /proc/sys/dev/parport/parport1/devices/active";

INSTANTIATE_TEST_SUITE_P(
    , Probe,
    testing::Values(ProbeCase{"Lpt1Free",
                              port::kLpt1Base,
                              "888\t1912\n",
                              nullptr,
                              "/dev/parport0",
                              0x378,
                              PortAvailability::kOpenable,
                              {kRead0, "open /dev/parport0", "lock 100", kActive0, "close 100"}},
                    ProbeCase{"Lpt2FreeOnAPciCard",
                              port::kLpt2Base,
                              "53248\t0\n",
                              nullptr,
                              "/dev/parport1",
                              0xD000,
                              PortAvailability::kOpenable,
                              {kRead1, "open /dev/parport1", "lock 100", kActive1, "close 100"}},
                    ProbeCase{"Lpt1WithoutBaseAddrFile",
                              port::kLpt1Base,
                              std::nullopt,
                              nullptr,
                              "/dev/parport0",
                              std::nullopt,
                              PortAvailability::kOpenable,
                              {kRead0, "open /dev/parport0", "lock 100", kActive0, "close 100"}},
                    ProbeCase{"Lpt1MalformedBaseAddr",
                              port::kLpt1Base,
                              "?\n",
                              nullptr,
                              "/dev/parport0",
                              std::nullopt,
                              PortAvailability::kOpenable,
                              {kRead0, "open /dev/parport0", "lock 100", kActive0, "close 100"}},
                    ProbeCase{"Lpt2NoDeviceNode",
                              port::kLpt2Base,
                              std::nullopt,
                              [](FakeOsCalls& f) { f.open_error["/dev/parport1"] = ENOENT; },
                              "/dev/parport1",
                              std::nullopt,
                              PortAvailability::kMissing,
                              {kRead1, "open /dev/parport1"}},
                    ProbeCase{"Lpt1NotInLpGroup",
                              port::kLpt1Base,
                              "888\t1912\n",
                              [](FakeOsCalls& f) { f.open_error["/dev/parport0"] = EACCES; },
                              "/dev/parport0",
                              0x378,
                              PortAvailability::kNoPermission,
                              {kRead0, "open /dev/parport0"}},
                    ProbeCase{"Lpt1HeldByAnotherInstance",
                              port::kLpt1Base,
                              "888\t1912\n",
                              [](FakeOsCalls& f) { f.lock_error = EWOULDBLOCK; },
                              "/dev/parport0",
                              0x378,
                              PortAvailability::kBusy,
                              {kRead0, "open /dev/parport0", "lock 100", "close 100"}},
                    ProbeCase{"Lpt1ClaimedByAProgramWithoutOurLock",
                              port::kLpt1Base,
                              "888\t1912\n",
                              [](FakeOsCalls& f) {
                                f.text_files[port::kLpt1.holder_file] = "ppdev0\n";
                                f.claim_error = ETIMEDOUT;  // the kernel would make a claim wait
                              },
                              "/dev/parport0",
                              0x378,
                              PortAvailability::kBusy,
                              {kRead0, "open /dev/parport0", "lock 100", kActive0, "close 100"}},
                    ProbeCase{"Lpt2HeldByThePrinterDriver",
                              port::kLpt2Base,
                              "632\t1656\n",
                              [](FakeOsCalls& f) {
                                f.text_files[port::kLpt2.holder_file] = "lp1\n";
                                f.claim_error = ETIMEDOUT;
                              },
                              "/dev/parport1",
                              0x278,
                              PortAvailability::kBusy,
                              {kRead1, "open /dev/parport1", "lock 100", kActive1, "close 100"}},
                    ProbeCase{
                        "Lpt1HolderFileSaysNone",
                        port::kLpt1Base,
                        "888\t1912\n",
                        [](FakeOsCalls& f) { f.text_files[port::kLpt1.holder_file] = "none\n"; },
                        "/dev/parport0",
                        0x378,
                        PortAvailability::kOpenable,
                        {kRead0, "open /dev/parport0", "lock 100", kActive0, "close 100"}},
                    ProbeCase{"Lpt1OtherError",
                              port::kLpt1Base,
                              "888\t1912\n",
                              [](FakeOsCalls& f) { f.open_error["/dev/parport0"] = EIO; },
                              "/dev/parport0",
                              0x378,
                              PortAvailability::kFailed,
                              {kRead0, "open /dev/parport0"}},
                    ProbeCase{"ABasePpdevDoesNotServe",
                              0x3BC,
                              std::nullopt,
                              nullptr,
                              "",
                              std::nullopt,
                              PortAvailability::kMissing,
                              {}}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

}  // namespace
