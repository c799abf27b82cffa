// --offset and --length: which regions the command line takes, and how it refuses the others
// before anything runs, naming the window's bounds.
#include "cli/region.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/run_commands.h"
#include "jtag/hex8.h"
#include "tests/cli/captured_stream.h"

namespace {

// One command line and its outcome. Whether `region` holds a value decides which half of the test
// runs, so a row fills in either `region` or `says`.
struct RegionCase {
  const char* name;
  // The words after the program's name, handed unchanged to the parser or to Main.
  std::vector<std::string> args;
  // A line that runs: the region's first address and length. A usage error: none, and `says`
  // is part of its one line.
  std::optional<program::FlashWindow> region;
  // Accepted rows leave this out, as the test returns before reading it.
  const char* says = "";
};

class RegionBounds : public ::testing::TestWithParam<RegionCase> {};

// Accepted rows are only parsed, and the region is worked out from the options, so no command of
// theirs runs. Refused rows go through Main, since the exit status and the printed message are
// part of what is checked.
TEST_P(RegionBounds, AreTakenInsideTheWindowAndRefusedWithItsBoundsOtherwise) {
  const RegionCase& c = GetParam();
  const cli::ParsedLine line = cli::ParseCommandLine(c.args);
  if (c.region) {
    ASSERT_EQ(line.kind, cli::ParsedLine::Kind::kRun) << line.error;
    const program::FlashWindow region = cli::RegionOf(line.options);
    // Compared as hex text, so that a mismatch prints addresses in the form the messages use.
    EXPECT_EQ(jtag::Hex8(region.FlashBase), jtag::Hex8(c.region->FlashBase));
    EXPECT_EQ(region.FlashSize, c.region->FlashSize);
    return;
  }
  cli_testing::CapturedStream out, err;
  EXPECT_EQ(cli::Main(c.args, out.file(), err.file()), cli::kExitUsage);
  const cli_testing::Lines lines = cli_testing::SplitLines(err.Text());
  // ASSERT rather than EXPECT, because the next check indexes the first line. The message must be
  // that first line of the two; the text of the second is left open.
  ASSERT_EQ(lines.size(), 2u) << err.Text();
  EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
  EXPECT_EQ(out.Text(), "");  // nothing ran
}

// A region starts at the window's base plus the offset and, without --length, runs to the window's
// end: 960K is 0xF0000, so it starts at 7FFF0000 and 0x10000 bytes remain. The end may touch the
// window's end but not pass it: 0xF0000 + 0x20000 = 0x110000 exceeds 0x100000. An offset equal to
// the window's size is refused too, as no byte is left there. Length 0 is a multiple of 4, so it
// needs the separate minimum of 4 bytes. Messages give numbers in hex whatever was typed: 1001
// comes back as 0x3E9. 4096M is 2 to the power 32, one more than 32 bits hold.
INSTANTIATE_TEST_SUITE_P(
    Cli, RegionBounds,
    ::testing::Values(
        RegionCase{"Inside",
                   {"--offset", "0x10000", "--length", "64K", "read", "a"},
                   program::FlashWindow{0x7FF10000, 0x10000}},
        RegionCase{"OffsetAloneRunsToTheWindowsEnd",
                   {"--offset", "960K", "verify", "a"},
                   program::FlashWindow{0x7FFF0000, 0x10000}},
        RegionCase{"LengthAloneStartsAtTheBase",
                   {"--length", "4096", "blank-check"},
                   program::FlashWindow{0x7FF00000, 4096}},
        RegionCase{"EndsAtTheWindowsEnd",
                   {"--size", "2M", "--offset", "0x1FFFFC", "--length", "4", "read", "a"},
                   program::FlashWindow{0x7FFFFFFC, 4}},
        RegionCase{"TheWholeWindow",
                   {"--offset", "0", "--length", "1m", "read", "a"},
                   program::FlashWindow{0x7FF00000, 0x100000}},
        RegionCase{"DetectAndConnectDoNotMindIt",
                   {"--length", "4K", "detect", "connect", "read", "a"},
                   program::FlashWindow{0x7FF00000, 4096}},
        RegionCase{"PastTheEnd",
                   {"--offset", "0xF0000", "--length", "0x20000", "read", "a"},
                   std::nullopt,
                   "--offset 0xF0000 --length 0x20000 ends past the end of the window of --size "
                   "1M, 7FF00000..7FFFFFFF (0x100000 bytes): 0x10000 bytes at most are left"},
        RegionCase{"OffsetAtTheEnd",
                   {"--size", "2M", "--offset", "2M", "read", "a"},
                   std::nullopt,
                   "--offset 0x200000 lies past the end of the window of --size 2M, "
                   "7FE00000..7FFFFFFF (0x200000 bytes)"},
        RegionCase{"OffsetNotAMultipleOf4",
                   {"--offset", "0x10002", "read", "a"},
                   std::nullopt,
                   "--offset 0x10002 is not a multiple of 4 (the flash is read in 4-byte words); "
                   "the window of --size 1M, 7FF00000..7FFFFFFF"},
        RegionCase{"LengthNotAMultipleOf4",
                   {"--length", "1001", "verify", "a"},
                   std::nullopt,
                   "--length 0x3E9 is not a multiple of 4"},
        RegionCase{"LengthZero",
                   {"--length", "0", "blank-check"},
                   std::nullopt,
                   "--length 0x0 is less than 4 bytes; the window of --size 1M, "
                   "7FF00000..7FFFFFFF"},
        RegionCase{"WithWrite",
                   {"--offset", "0x10000", "connect", "write", "a"},
                   std::nullopt,
                   "--offset and --length are for read, verify and blank-check only: write "
                   "always covers the whole window (7FF00000..7FFFFFFF)"},
        // Erasing the whole chip for a line that names a region would be a surprise.
        RegionCase{"WithErase",
                   {"--length", "64K", "connect", "erase", "read", "a"},
                   std::nullopt,
                   "erase always covers the whole window"},
        RegionCase{"NotANumber",
                   {"--offset", "64Q", "read", "a"},
                   std::nullopt,
                   "bad value '64Q' for --offset"},
        RegionCase{"BeyondThirtyTwoBits",
                   {"--length", "4096M", "read", "a"},
                   std::nullopt,
                   "bad value '4096M' for --length"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
