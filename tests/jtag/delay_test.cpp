// DelayMs waits on the tick counter until it has advanced by more than the delay.
#include <gtest/gtest.h>

#include "jtag/jtag_tap.h"
#include "tests/support/fake_ui.h"
#include "tests/support/recording_port.h"

namespace {

struct DelayCase {
  const char* name;
  std::uint32_t start;
  std::uint32_t step;
  std::uint32_t ms;
  std::uint32_t elapsed_at_return;  // ticks between the first and the last read
};

class DelayMs : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayMs, ReturnsOnlyOnceTheCounterHasAdvancedByMoreThanTheDelay) {
  const auto& c = GetParam();
  testing_support::RecordedPort port;
  testing_support::FakeTicks ticks(c.start, c.step);
  jtag::JtagTap tap(port.lpt, ticks);
  tap.DelayMs(c.ms);
  const std::uint32_t last_read = ticks.now - c.step;
  EXPECT_EQ(static_cast<std::uint32_t>(last_read - c.start), c.elapsed_at_return);
  EXPECT_TRUE(port.record->accesses.empty());
}

INSTANTIATE_TEST_SUITE_P(Ticks, DelayMs,
                         ::testing::Values(DelayCase{"OneTickSteps", 1000, 1, 100, 101},
                                           DelayCase{"AcrossTheWrap", 0xFFFFFFC0u, 1, 100, 101},
                                           DelayCase{"WrapOnTheLastTick", 0xFFFFFF9Bu, 1, 100, 101},
                                           DelayCase{"CoarseTicks", 0xFFFFFFF0u, 16, 100, 112},
                                           DelayCase{"ZeroWaitsForOneTick", 5, 1, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
