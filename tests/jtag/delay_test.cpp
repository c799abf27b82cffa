// DelayMs returns once the tick counter has advanced by more than the delay, and sleeps for
// what is left in between instead of reading the counter again and again.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "jtag/jtag_tap.h"
#include "tests/support/recording_port.h"

namespace {

// Answers each read with the next reading of the script, and writes down every sleep asked.
class ScriptedTicks final : public jtag::TickSource {
 public:
  explicit ScriptedTicks(std::vector<std::uint32_t> readings)
      : readings_(readings.begin(), readings.end()) {}
  std::uint32_t NowMs() override {
    if (readings_.empty()) {
      ADD_FAILURE() << "read after the last reading";
      return 0;
    }
    const std::uint32_t value = readings_.front();
    readings_.pop_front();
    return value;
  }
  void SleepMs(std::uint32_t ms) override { sleeps.push_back(ms); }
  bool AllRead() const { return readings_.empty(); }
  std::vector<std::uint32_t> sleeps;

 private:
  std::deque<std::uint32_t> readings_;
};

struct DelayCase {
  const char* name;
  std::uint32_t ms;
  std::vector<std::uint32_t> readings;  // the counter at each read, the last one ending the wait
  std::vector<std::uint32_t> sleeps;
};

class DelayMs : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayMs, SleepsForWhatIsLeftUntilTheCounterHasAdvancedByMoreThanTheDelay) {
  const auto& c = GetParam();
  testing_support::RecordedPort port;
  ScriptedTicks ticks(c.readings);
  jtag::JtagTap tap(port.lpt, ticks);
  tap.DelayMs(c.ms);
  EXPECT_TRUE(ticks.AllRead()) << "returned before the counter had advanced by more than " << c.ms;
  EXPECT_EQ(ticks.sleeps, c.sleeps);
  EXPECT_TRUE(port.record->accesses.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, DelayMs,
    ::testing::Values(DelayCase{"OneSleep", 100, {1000, 1000, 1101}, {101}},
                      DelayCase{"AcrossTheWrap", 100, {0xFFFFFFC0u, 0xFFFFFFC0u, 0x25}, {101}},
                      // Ticks of 16 ms: the first sleep wakes a tick short of "more than 100".
                      DelayCase{"CoarseTicks", 100, {0, 0, 96, 112}, {101, 5}},
                      DelayCase{"ASleepCutShort", 100, {1000, 1001, 1050, 1101}, {100, 51}},
                      DelayCase{"ExactlyTheDelayIsNotEnough", 100, {7, 7, 107, 108}, {101, 1}},
                      DelayCase{"TimeAlreadyPassed", 100, {1000, 1101}, {}},
                      DelayCase{"ZeroWaitsForOneTick", 0, {5, 5, 6}, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
