// The steps both front ends run a write with, from what their users set and what ran before:
// the look before the first piece is left out only right after a successful erase, and the
// window's way back gives the reference commands alone.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "program/step_plan.h"
#include "tests/support/fake_ui.h"

namespace {

using debuglink::LinkMode;
using program::CommandKind;
using program::StepSettings;

struct EnvironmentCase {
  const char* name;
  const char* value;  // ZELVOK_LINK; null: not set
  bool reference;
};

class WindowSettingsOf : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(WindowSettingsOf, ZelvokLinkExactAloneGivesTheReference) {
  const EnvironmentCase& c = GetParam();
  const StepSettings steps = program::WindowSettings(c.value);
  EXPECT_EQ(steps.link, c.reference ? LinkMode::kExact : LinkMode::kChecked);
  EXPECT_EQ(steps.read_back, !c.reference);
  EXPECT_EQ(steps.skip_erased_pieces, !c.reference);
}

INSTANTIATE_TEST_SUITE_P(Values, WindowSettingsOf,
                         ::testing::Values(EnvironmentCase{"NotSet", nullptr, false},
                                           EnvironmentCase{"Empty", "", false},
                                           EnvironmentCase{"Exact", "exact", true},
                                           EnvironmentCase{"ExactInCapitals", "EXACT", true},
                                           EnvironmentCase{"Checked", "checked", false},
                                           EnvironmentCase{"ExactWithABlank", "exact ", false},
                                           EnvironmentCase{"Inexact", "inexact", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WriteStepsCase {
  const char* name;
  StepSettings settings;
  std::vector<std::pair<CommandKind, bool>> before;  // commands run before, and whether done
  bool looks;          // unless the image lies within the erased window
  bool erased_window;  // the window of an erase since the last write is given
  bool reads_back;
  bool skips;
};

class WriteSteps : public ::testing::TestWithParam<WriteStepsCase> {};

constexpr program::FlashWindow kErased{program::kFlashBase1Mb, program::kFlashSize1Mb};

TEST_P(WriteSteps, FollowTheSettingsAndTheLastEraseAndWrite) {
  const WriteStepsCase& c = GetParam();
  testing_support::FakeTicks ticks;
  program::ProgramState state([] { return std::vector<std::unique_ptr<port::PortDriver>>{}; },
                              ticks);
  program::StepPlan plan(c.settings);
  for (const auto& [kind, done] : c.before) {
    program::CommandArgs ignored;
    plan.Prepare(kind, state, ignored);
    program::Outcome outcome =
        done ? program::Outcome{} : program::Failed(program::Failure::kNoCpu);
    outcome.window = kErased;
    plan.Ran(kind, outcome);
  }
  state.link.Mode = c.settings.link == LinkMode::kExact ? LinkMode::kChecked : LinkMode::kExact;
  program::CommandArgs args;
  plan.Prepare(CommandKind::kWrite, state, args);
  EXPECT_EQ(state.link.Mode, c.settings.link);
  EXPECT_EQ(args.check_erased, c.looks);
  ASSERT_EQ(args.erased.has_value(), c.erased_window);
  if (args.erased) {
    EXPECT_EQ(args.erased->FlashBase, kErased.FlashBase);
  }
  EXPECT_EQ(args.read_back, c.reads_back);
  EXPECT_EQ(args.skip_erased_pieces, c.skips);
}

constexpr StepSettings kDefaults{};
constexpr StepSettings kNoVerify{LinkMode::kChecked, false, true};
constexpr StepSettings kExactLine{LinkMode::kExact, true, true};
constexpr auto kErase = CommandKind::kErase;
constexpr auto kWrite = CommandKind::kWrite;

INSTANTIATE_TEST_SUITE_P(
    Runs, WriteSteps,
    ::testing::Values(
        WriteStepsCase{"First", kDefaults, {}, true, false, true, true},
        WriteStepsCase{"AfterAnErase", kDefaults, {{kErase, true}}, true, true, true, true},
        WriteStepsCase{"AfterAFailedErase", kDefaults, {{kErase, false}}, true, false, true, true},
        WriteStepsCase{"AfterAnEraseAndARead",
                       kDefaults,
                       {{kErase, true}, {CommandKind::kRead, true}},
                       true,
                       true,
                       true,
                       true},
        WriteStepsCase{"ASecondAfterAnErase",
                       kDefaults,
                       {{kErase, true}, {kWrite, true}},
                       true,
                       false,
                       true,
                       true},
        WriteStepsCase{"AfterAnEraseAndAFailedWrite",
                       kDefaults,
                       {{kErase, true}, {kWrite, false}},
                       true,
                       false,
                       true,
                       true},
        WriteStepsCase{"AfterAFailedEraseThatFollowedAnErase",
                       kDefaults,
                       {{kErase, true}, {kErase, false}},
                       true,
                       true,
                       true,
                       true},
        WriteStepsCase{"AfterAWriteThenAnErase",
                       kDefaults,
                       {{kWrite, true}, {kErase, true}},
                       true,
                       true,
                       true,
                       true},
        // The write alone, as the reference has it.
        WriteStepsCase{"NoVerify", kNoVerify, {}, false, false, false, true},
        // --exact changes the link, not the steps.
        WriteStepsCase{"ExactLine", kExactLine, {}, true, false, true, true},
        WriteStepsCase{"Reference", program::kReferenceSteps, {}, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
