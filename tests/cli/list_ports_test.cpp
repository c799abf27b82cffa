// --list-ports: one line per port with its device, base and state, from the system calls of a
// world the test makes; looking never claims a port or leaves it open.
#include "cli/list_ports.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "port/lpt_table.h"
#include "tests/cli/captured_stream.h"
#include "tests/port/fake_os_calls.h"

namespace {

using cli_testing::Lines;
using cli_testing::SplitLines;

// Runs cli::ListPorts on a fake system and compares the printed lines with those the case expects.
// Each case's world function first sets what the system will answer: base address files, holder
// files, and errors for open and lock. The output goes to a captured stream, and afterwards the
// fake's own records show whether a descriptor stayed open or a claim was made. Base and state are
// found separately, so a port that refuses to open can still show its base.
struct ListCase {
  const char* name;
  // Changes a fresh fake. What it leaves alone keeps the default, in which a port opens and its
  // base is unknown.
  std::function<void(port_testing::FakeOsCalls&)> world;
  Lines lines;
};

class ListPorts : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListPorts, SaysForEachPortWhereItIsAndWhetherItCanBeOpened) {
  port_testing::FakeOsCalls os;
  GetParam().world(os);
  cli_testing::CapturedStream out;
  // The result is 0 even when neither port can be opened: a busy or missing port is an answer, not
  // a failure.
  EXPECT_EQ(cli::ListPorts(os, out.file()), 0);
  EXPECT_EQ(SplitLines(out.Text()), GetParam().lines);
  // This matters most where the open succeeds and the lock then fails: that way out must close the
  // descriptor too.
  EXPECT_TRUE(os.open_fds.empty());
  // rfind with position 0 matches only at the start of the recorded call. A claimed port has to be
  // recognised from its holder file, not by trying to claim it.
  for (const std::string& call : os.calls) EXPECT_EQ(call.rfind("claim", 0), std::string::npos);
}

// Shared by ENOENT and ENODEV, which both count as a missing port. Only the system's message
// before it differs.
constexpr const char* kMissingRemedy =
    "port missing: load the ppdev module ('sudo modprobe ppdev') or choose a port this computer "
    "has";

INSTANTIATE_TEST_SUITE_P(
    Worlds, ListPorts,
    ::testing::Values(
        ListCase{"OneCardAtItsOwnBaseAndNoSecondPort",
                 [](port_testing::FakeOsCalls& os) {
                   // The first number is the base, in decimal: 59392 is 0xE800. The second one is
                   // not printed.
                   os.text_files[port::kLpt1.base_addr_file] = "59392\t59400\n";  // 0xE800
                   os.open_error["/dev/parport1"] = ENOENT;
                 },
                 {"LPT1  /dev/parport0  base 0xE800  can be opened now",
                  std::string("LPT2  /dev/parport1  base unknown  missing: cannot open "
                              "/dev/parport1: No such file or directory; ") +
                      kMissingRemedy}},
        ListCase{"APermissionMissing",
                 [](port_testing::FakeOsCalls& os) {
                   os.text_files[port::kLpt1.base_addr_file] = "888\n";
                   os.open_error["/dev/parport0"] = EACCES;
                   os.open_error["/dev/parport1"] = ENODEV;
                 },
                 {"LPT1  /dev/parport0  base 0x378  no permission: cannot open /dev/parport0: "
                  "Permission denied; permission missing: join the lp group ('sudo usermod -aG "
                  "lp $USER', then log in again)",
                  std::string("LPT2  /dev/parport1  base unknown  missing: cannot open "
                              "/dev/parport1: No such device; ") +
                      kMissingRemedy}},
        // Claimed by a program that takes no lock, or by the printer driver: the kernel says so.
        ListCase{"ClaimedWhereTheKernelSeesIt",
                 [](port_testing::FakeOsCalls& os) {
                   os.text_files[port::kLpt1.base_addr_file] = "632\t0\n";
                   // The name in this file picks the advice: ppdev0 means another program, lp1 the
                   // printer driver with its rmmod command. The trailing newline must not reach
                   // the output.
                   os.text_files[port::kLpt1.holder_file] = "ppdev0\n";
                   os.text_files[port::kLpt2.base_addr_file] = "888\t0\n";
                   os.text_files[port::kLpt2.holder_file] = "lp1\n";
                 },
                 {"LPT1  /dev/parport0  base 0x278  busy: /dev/parport0 is claimed; port busy: "
                  "ppdev0 holds it (another program, through ppdev)",
                  "LPT2  /dev/parport1  base 0x378  busy: /dev/parport1 is claimed; port busy: "
                  "lp1 holds it (the lp printer driver: 'sudo rmmod lp' when nothing is "
                  "printing)"}},
        ListCase{"HeldByAnotherProgram",
                 [](port_testing::FakeOsCalls& os) { os.lock_error = EWOULDBLOCK; },
                 {"LPT1  /dev/parport0  base unknown  busy: cannot lock /dev/parport0: Resource "
                  "temporarily unavailable; port busy: another program holds it (is Zelvok Jtag "
                  "already running?)",
                  "LPT2  /dev/parport1  base unknown  busy: cannot lock /dev/parport1: Resource "
                  "temporarily unavailable; port busy: another program holds it (is Zelvok Jtag "
                  "already running?)"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
