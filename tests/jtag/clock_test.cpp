// One JTAG clock at the port: which bytes go out, in which order, and what is sampled.
#include <gtest/gtest.h>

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
