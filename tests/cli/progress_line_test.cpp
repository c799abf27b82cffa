// The progress line: what one drawing says, and how often it is redrawn in place.
#include <gtest/gtest.h>

#include <string>

#include "cli/progress_line.h"
#include "tests/cli/captured_stream.h"

namespace {

constexpr std::uint64_t k1Mb = 0x100000;
constexpr std::uint64_t k2Mb = 0x200000;

struct FormatCase {
  const char* name;
  std::uint64_t done;
  std::uint64_t total;
  // Units per second, in bytes or blocks as `unit` says. With 0 the rate is not known yet, and the
  // expected text stops after the percentage.
  double rate;
  const char* text;
  // Comes last and has a default, so the byte rows can leave it out.
  cli::ProgressUnit unit = cli::ProgressUnit::kBytes;
};

class FormatProgress : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatProgress, ShowsBytesDoneOfTotalThenRateAndTimeLeft) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(cli::FormatProgress(c.done, c.total, c.rate, c.unit), c.text);
}

// Percentages are cut, not rounded: 1048320 of 1048576 is 99.98% and shows as 99%, so 100% waits
// for the last byte. Seconds are rounded up: 256 bytes at 2e6 a second need 0.000128 s and show as
// 0:01. Rates are divided by 1024, so 2e6 shows as 1953.1 KiB/s.
INSTANTIATE_TEST_SUITE_P(
    Cli, FormatProgress,
    ::testing::Values(FormatCase{"RateNotKnownYet", 3840, k1Mb, 0, "3840 of 1048576 bytes (0%)"},
                      FormatCase{"HalfWay", k1Mb / 2, k1Mb, 512 * 1024.0,
                                 "524288 of 1048576 bytes (50%), 512.0 KiB/s, 0:01 left"},
                      // 256 bytes still to come: less than a second, but not nothing.
                      FormatCase{"LastDisplayOfARead", k1Mb - 256, k1Mb, 2e6,
                                 "1048320 of 1048576 bytes (99%), 1953.1 KiB/s, 0:01 left"},
                      FormatCase{"MinutesAndSeconds", 0, k2Mb, 1024,
                                 "0 of 2097152 bytes (0%), 1.0 KiB/s, 34:08 left"},
                      FormatCase{"Complete", k2Mb, k2Mb, 1e6,
                                 "2097152 of 2097152 bytes (100%), 976.6 KiB/s, "
                                 "0:00 left"},
                      FormatCase{"PastTheTotalStaysAt100Percent", k1Mb + 248, k1Mb, 1e6,
                                 "1048824 of 1048576 bytes (100%), 976.6 KiB/s, 0:00 left"},
                      // An erase counts its blocks: the time left, no rate of bytes.
                      FormatCase{"EraseBlocksNotTimedYet", 0, 35, 0, "0 of 35 blocks (0%)",
                                 cli::ProgressUnit::kBlocks},
                      FormatCase{"EraseBlocksAtABlockASecond", 12, 35, 1.0,
                                 "12 of 35 blocks (34%), 0:23 left", cli::ProgressUnit::kBlocks}),
    [](const auto& info) { return std::string(info.param.name); });

class ProgressLineTest : public ::testing::Test {
 protected:
  // Must stay above `line`, which is built from its file: members are constructed in the order of
  // declaration.
  cli_testing::CapturedStream err;
  cli::ProgressLine line{err.file()};
};

TEST_F(ProgressLineTest, NothingAtAllWhenTheCommandShowedNoAddress) {
  // Start draws nothing by itself, and Finish adds no newline when no Update came before it.
  line.Start(k1Mb);
  line.Finish();
  line.Start(k2Mb);
  EXPECT_EQ(err.Text(), "");
}

TEST_F(ProgressLineTest, RedrawsAtMostEveryTenthOfASecondButFinishShowsTheLastValue) {
  // The times are sixteenths of a second, exact in binary, and so is the rate: (11520 - 3840) /
  // 0.125 = 61440 bytes/s, or 60.0 KiB/s. The 1037056 bytes left need 16.9 s, shown as 0:17.
  line.Start(k1Mb);
  line.Update(3840, 10.0);
  line.Update(7680, 10.0625);   // too soon: not drawn
  line.Update(11520, 10.125);   // due: the rate counts from the first update
  line.Update(15360, 10.1875);  // too soon again
  EXPECT_EQ(err.Text(),
            "\r3840 of 1048576 bytes (0%)"
            "\r11520 of 1048576 bytes (1%), 60.0 KiB/s, 0:17 left");
  line.Finish();
  EXPECT_EQ(err.Text(),
            "\r3840 of 1048576 bytes (0%)"
            "\r11520 of 1048576 bytes (1%), 60.0 KiB/s, 0:17 left"
            "\r15360 of 1048576 bytes (1%), 60.0 KiB/s, 0:17 left\n");
}

TEST_F(ProgressLineTest, AShorterRedrawBlanksWhatTheLongerOneLeftBehind) {
  line.Start(k2Mb);
  line.Update(0, 0.0);
  line.Update(k2Mb / 2, 0.1);        // a burst: a rate of five digits
  // The rate is the average since the first update, not since the last drawing: 1048580 bytes in
  // 100 s give 10.2 KiB/s.
  line.Update(k2Mb / 2 + 4, 100.0);  // then a long stall: three characters fewer
  EXPECT_EQ(err.Text(),
            "\r0 of 2097152 bytes (0%)"
            "\r1048576 of 2097152 bytes (50%), 10240.0 KiB/s, 0:01 left"
            "\r1048580 of 2097152 bytes (50%), 10.2 KiB/s, 1:40 left   ");
}

TEST_F(ProgressLineTest, ANewCommandEndsTheLineAndStartsWithoutARate) {
  line.Start(k1Mb);
  line.Update(0, 1.0);
  line.Update(k1Mb / 2, 2.0);
  // Drops the first update of the old command as well, so the 3840 below is not measured against
  // it.
  line.Start(k1Mb);
  line.Update(3840, 5.0);
  EXPECT_EQ(err.Text(),
            "\r0 of 1048576 bytes (0%)"
            "\r524288 of 1048576 bytes (50%), 512.0 KiB/s, 0:01 left\n"
            "\r3840 of 1048576 bytes (0%)");
}

TEST_F(ProgressLineTest, ARateNeedsProgressSinceTheFirstUpdate) {
  line.Start(k1Mb);
  line.Update(3840, 1.0);
  // A second has passed, so the line is drawn again, but 0 bytes in that second give no speed to
  // divide the rest by.
  line.Update(3840, 2.0);  // a stalled transfer has no rate
  EXPECT_EQ(err.Text(), "\r3840 of 1048576 bytes (0%)\r3840 of 1048576 bytes (0%)");
}

}  // namespace
