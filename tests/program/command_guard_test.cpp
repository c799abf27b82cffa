// No exception leaves a command: what its own code throws ends it like any other failure,
// with a line, the separator and a failure outcome, and the front end keeps running.
#include "program/command_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "tests/support/fake_ui.h"

namespace {

using Lines = std::vector<std::string>;

struct ThrowCase {
  const char* name;
  void (*raise)();
  program::Failure failure;
  const char* line;
};

class AThrowingCommand : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(AThrowingCommand, EndsWithItsLineTheSeparatorAndAFailure) {
  testing_support::FakeUi ui;
  ui.AppendLog("Init JTAG");
  const program::Outcome outcome = program::RunGuarded(ui, [] {
    GetParam().raise();
    return program::Outcome{};
  });
  EXPECT_EQ(outcome.result, program::CommandResult::kFailed);
  EXPECT_EQ(outcome.failure, GetParam().failure);
  EXPECT_FALSE(outcome.detail.empty());
  EXPECT_EQ(ui.log, (Lines{"Init JTAG", GetParam().line, "---------------------"}));
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, AThrowingCommand,
    ::testing::Values(
        ThrowCase{"NoMemory", [] { throw std::bad_alloc(); }, program::Failure::kOutOfMemory,
                  "Bellek Yetersiz"},
        // A buffer larger than the library can make at all.
        ThrowCase{"TooLargeABuffer",
                  [] { std::vector<std::uint8_t>(std::vector<std::uint8_t>().max_size() + 1); },
                  program::Failure::kOutOfMemory, "Bellek Yetersiz"},
        ThrowCase{"AnythingElse", [] { throw std::runtime_error("bad state"); },
                  program::Failure::kInternalError, "Hata: bad state"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ACommandThatDoesNotThrow, GivesItsOwnOutcomeAndNoExtraLine) {
  testing_support::FakeUi ui;
  const program::Outcome outcome = program::RunGuarded(ui, [] {
    program::Outcome stopped = program::Stopped(0x7FF01000, 4096);
    return stopped;
  });
  EXPECT_EQ(outcome.result, program::CommandResult::kStopped);
  EXPECT_EQ(outcome.address, 0x7FF01000u);
  EXPECT_TRUE(ui.log.empty());
}

}  // namespace
