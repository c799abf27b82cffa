// One JTAG clock at the port: which bytes go out, in which order, and what is sampled.
#include <gtest/gtest.h>

#include <vector>

#include "jtag/cable.h"
#include "jtag/half_clock.h"
#include "jtag/jtag_tap.h"
#include "tests/support/fake_ui.h"
#include "tests/support/recording_port.h"

namespace {

using testing_support::FakeTicks;
using testing_support::RecordedPort;

constexpr std::uint16_t kData = port::kLpt1Base;
constexpr std::uint16_t kStatus = port::kLpt1Base + 1;

class ClockTest : public ::testing::Test {
 protected:
  RecordedPort port;
  FakeTicks ticks;
  jtag::JtagTap tap{port.lpt, ticks};
};

struct ClockCase {
  const char* name;
  bool tms, tdi;
  std::uint8_t trst;
  std::uint8_t setup;  // expected byte with TCK low
};

class ClockBytes : public ClockTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockBytes, SetupThenTckHighThenTckLowOnTheDataRegister) {
  const auto& c = GetParam();
  tap.TrstLevel = c.trst;
  tap.LastOutput = jtag::kLastOutputInvalid;
  tap.JtagClock(c.tms, c.tdi, false);
  const std::uint8_t high = c.setup | jtag::kTckBit;
  EXPECT_EQ(port.record->Writes(), (std::vector<std::uint8_t>{c.setup, high, c.setup}));
  for (const auto& a : port.record->accesses) EXPECT_EQ(a.port, kData);
  EXPECT_EQ(tap.LastOutput, c.setup);
}

INSTANTIATE_TEST_SUITE_P(Lines, ClockBytes,
                         ::testing::Values(ClockCase{"AllLow", false, false, 0, 0x00},
                                           ClockCase{"TmsOnly", true, false, 0, 0x01},
                                           ClockCase{"TdiOnly", false, true, 0, 0x04},
                                           ClockCase{"TrstHigh", false, false, 1, 0x08},
                                           ClockCase{"Everything", true, true, 1, 0x0D}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run of clocks as each link gives it: the exact link with JtagClock, the checked link with
// JtagClockThen, each clock told the lines of the one after it (the last one, `after`).
struct Line {
  bool tms, tdi;
};

struct RunCase {
  const char* name;
  std::uint8_t trst;
  std::vector<Line> clocks;
  Line after;
  std::vector<std::uint8_t> exact;    // the data-register writes of each link, from a port
  std::vector<std::uint8_t> checked;  // that holds 0x00 (or 0x08 with TRST high)
};

class ClockRun : public ClockTest, public ::testing::WithParamInterface<RunCase> {
 protected:
  // Each rising edge's write must leave TMS and TDI as the write before it had them.
  static void ExpectSetupTimeAtEveryRisingEdge(const std::vector<std::uint8_t>& writes,
                                               std::uint8_t first) {
    std::uint8_t before = first;
    for (std::size_t i = 0; i < writes.size(); ++i) {
      const bool rising = (writes[i] & jtag::kTckBit) && !(before & jtag::kTckBit);
      if (rising) {
        EXPECT_EQ(writes[i] & ~jtag::kTckBit, before) << "write " << i;
      }
      before = writes[i];
    }
  }
  void StartFrom(std::uint8_t trst) {
    tap.TrstLevel = trst;
    tap.LastOutput = trst ? jtag::kTrstBit : 0;
  }
};

TEST_P(ClockRun, ExactWritesEachClocksLinesBeforeItsRisingEdge) {
  const RunCase& c = GetParam();
  StartFrom(c.trst);
  for (const Line& l : c.clocks) tap.JtagClock(l.tms, l.tdi, false);
  EXPECT_EQ(port.record->Writes(), c.exact);
  ExpectSetupTimeAtEveryRisingEdge(port.record->Writes(), c.trst ? jtag::kTrstBit : 0);
}

TEST_P(ClockRun, CheckedWritesTheNextClocksLinesWithTheFallingEdge) {
  const RunCase& c = GetParam();
  StartFrom(c.trst);
  for (std::size_t i = 0; i < c.clocks.size(); ++i) {
    const Line next = i + 1 < c.clocks.size() ? c.clocks[i + 1] : c.after;
    tap.JtagClockThen(c.clocks[i].tms, c.clocks[i].tdi, false, next.tms, next.tdi);
  }
  EXPECT_EQ(port.record->Writes(), c.checked);
  ExpectSetupTimeAtEveryRisingEdge(port.record->Writes(), c.trst ? jtag::kTrstBit : 0);
  // Both links clock the same levels in.
  EXPECT_EQ(port.record->TdiAtRisingEdges().size(), c.clocks.size());
  for (std::size_t i = 0; i < c.clocks.size(); ++i) {
    EXPECT_EQ(port.record->TdiAtRisingEdges()[i], c.clocks[i].tdi) << i;
    EXPECT_EQ(port.record->TmsAtRisingEdges()[i], c.clocks[i].tms) << i;
  }
  const std::uint8_t after =
      static_cast<std::uint8_t>((c.after.tms ? jtag::kTmsBit : 0) |
                                (c.after.tdi ? jtag::kTdiBit : 0) | (c.trst ? jtag::kTrstBit : 0));
  EXPECT_EQ(tap.LastOutput, after);
}

INSTANTIATE_TEST_SUITE_P(
    Links, ClockRun,
    ::testing::Values(
        RunCase{"SteadyLines",
                0,
                {{false, false}, {false, false}},
                {false, false},
                {0x02, 0x00, 0x02, 0x00},
                {0x02, 0x00, 0x02, 0x00}},
        // A sent byte's bits: one write per edge on the checked link, one more per change on the
        // exact one.
        RunCase{"TdiChangesEveryClock",
                0,
                {{false, true}, {false, false}, {false, true}},
                {false, false},
                {0x04, 0x06, 0x04, 0x00, 0x02, 0x00, 0x04, 0x06, 0x04},
                {0x04, 0x06, 0x00, 0x02, 0x04, 0x06, 0x00}},
        RunCase{"TmsWalk",
                0,
                {{true, false}, {true, false}, {false, false}},
                {false, false},
                {0x01, 0x03, 0x01, 0x03, 0x01, 0x00, 0x02, 0x00},
                {0x01, 0x03, 0x01, 0x03, 0x00, 0x02, 0x00}},
        RunCase{"TrstHighStaysInEveryWrite",
                1,
                {{false, true}, {false, false}},
                {false, true},
                {0x0C, 0x0E, 0x0C, 0x08, 0x0A, 0x08},
                {0x0C, 0x0E, 0x08, 0x0A, 0x0C}},
        // The last falling edge already sets what comes after the run.
        RunCase{
            "TheLinesAfterTheRun", 0, {{false, false}}, {false, true}, {0x02, 0x00}, {0x02, 0x04}}),
    [](const auto& info) { return std::string(info.param.name); });

// A clock told the wrong next lines: the clock after it writes its own setup byte first, so a
// wrong guess costs one write and never a level that changes with the rising edge.
TEST_F(ClockTest, CheckedClockAfterAWrongGuessWritesItsSetupByteFirst) {
  tap.JtagClockThen(false, false, false, false, true);
  port.record->Clear();
  tap.JtagClockThen(true, false, false, false, false);
  EXPECT_EQ(port.record->Writes(), (std::vector<std::uint8_t>{0x01, 0x03, 0x00}));
}

TEST_F(ClockTest, CheckedClockSamplesBeforeItsEdges) {
  port.record->ScriptTdo("1");
  EXPECT_TRUE(tap.JtagClockThen(false, false, true, false, false));
  ASSERT_EQ(port.record->accesses.size(), 3u);
  EXPECT_FALSE(port.record->accesses.front().is_write);
  EXPECT_EQ(port.record->accesses.front().port, kStatus);
  port.record->Clear();
  EXPECT_FALSE(tap.JtagClockThen(false, false, false, false, false));
  EXPECT_EQ(port.record->ReadCount(), 0);
}

TEST_F(ClockTest, SteadyLinesSkipTheSetupWrite) {
  tap.JtagClock(true, true, false);
  port.record->Clear();
  tap.JtagClock(true, true, false);
  EXPECT_EQ(port.record->Writes(), (std::vector<std::uint8_t>{0x07, 0x05}));
}

TEST_F(ClockTest, ChangedLineRewritesTheSetupByte) {
  tap.JtagClock(true, true, false);
  port.record->Clear();
  tap.JtagClock(false, true, false);
  EXPECT_EQ(port.record->Writes(), (std::vector<std::uint8_t>{0x04, 0x06, 0x04}));
}

TEST_F(ClockTest, FirstClockAfterSetTrstAlwaysWritesItsSetupByte) {
  // The port already holds 0x00 with TCK low, so only the cache reset forces the write.
  tap.JtagClock(false, false, false);
  for (std::uint8_t level : {0, 1}) {
    SCOPED_TRACE(int{level});
    port.record->Clear();
    tap.SetTrst(level);
    const std::uint8_t setup = level ? jtag::kTrstBit : 0;
    EXPECT_EQ(port.record->Writes(),
              (std::vector<std::uint8_t>{setup, static_cast<std::uint8_t>(setup | jtag::kTckBit),
                                         setup}));
    EXPECT_EQ(tap.TrstLevel, level);
  }
}

TEST_F(ClockTest, SampleReadsTdoBeforeAnyWriteOfTheCycle) {
  port.record->ScriptTdo("1");
  EXPECT_TRUE(tap.JtagClock(false, false, true));
  ASSERT_FALSE(port.record->accesses.empty());
  EXPECT_FALSE(port.record->accesses.front().is_write);
  EXPECT_EQ(port.record->accesses.front().port, kStatus);
  EXPECT_EQ(port.record->ReadCount(), 1);
}

TEST_F(ClockTest, OnlyStatusBitFourIsTdo) {
  // The other status bits are set; a host that forgot to mask would read a 1 here.
  port.record->status_other_bits = 0xEF;
  port.record->ScriptTdo("01");
  EXPECT_FALSE(tap.JtagClock(false, false, true));
  EXPECT_TRUE(tap.JtagClock(false, false, true));
}

TEST_F(ClockTest, UnsampledClockReadsNothingAndReturnsFalse) {
  port.record->tdo_after_script = true;
  EXPECT_FALSE(tap.JtagClock(false, false, false));
  EXPECT_EQ(port.record->ReadCount(), 0);
}

TEST(HalfClockSpin, RunsDelayPlusOneIterationsAndNoneWhenNegative) {
  struct {
    std::int32_t delay;
    std::int32_t iterations;
  } cases[] = {{-5, 0}, {-1, 0}, {0, 1}, {1, 2}, {7, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delay);
    EXPECT_EQ(jtag::HalfClockSpin(c.delay), c.iterations);
  }
}

TEST_F(ClockTest, AnyHalfClockDelayStillGivesTheSameEdges) {
  for (std::int32_t delay : {-1, 0, 1, 100}) {
    SCOPED_TRACE(delay);
    port.record->Clear();
    tap.HalfClockDelay = delay;
    tap.LastOutput = jtag::kLastOutputInvalid;
    tap.JtagClock(true, false, false);
    EXPECT_EQ(port.record->Writes(), (std::vector<std::uint8_t>{0x01, 0x03, 0x01}));
  }
}

}  // namespace
