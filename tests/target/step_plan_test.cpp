// The steps both front ends run a write with, from what their users set and what ran before:
// the look before the first piece is left out only right after a successful erase, and the
// window's way back gives the reference commands alone.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "target/step_plan.h"
#include "tests/support/fake_ui.h"

namespace {

using debuglink::LinkMode;
using target::CommandKind;
using target::StepSettings;

struct EnvironmentCase {
  const char* name;
  const char* value;  // ZELVOK_LINK; null: not set
  bool reference;
};

class WindowSettingsOf : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(WindowSettingsOf, ZelvokLinkExactAloneGivesTheReference) {
  const EnvironmentCase& c = GetParam();
  const StepSettings steps = target::WindowSettings(c.value);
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
  bool looks;
  bool reads_back;
  bool skips;
};

class WriteSteps : public ::testing::TestWithParam<WriteStepsCase> {};

TEST_P(WriteSteps, FollowTheSettingsAndTheLastEraseAndWrite) {
  const WriteStepsCase& c = GetParam();
  testing_support::FakeTicks ticks;
  target::ProgramState state([] { return std::vector<std::unique_ptr<port::PortDriver>>{}; },
                             ticks);
  target::StepPlan plan(c.settings);
  for (const auto& [kind, done] : c.before) {
    target::CommandArgs ignored;
    plan.Prepare(kind, state, ignored);
    plan.Ran(kind, done ? target::Outcome{} : target::Failed(target::Failure::kNoCpu));
  }
  state.link.Mode = c.settings.link == LinkMode::kExact ? LinkMode::kChecked : LinkMode::kExact;
  target::CommandArgs args;
  plan.Prepare(CommandKind::kWrite, state, args);
  EXPECT_EQ(state.link.Mode, c.settings.link);
  EXPECT_EQ(args.check_erased, c.looks);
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
        WriteStepsCase{"First", kDefaults, {}, true, true, true},
        WriteStepsCase{"AfterAnErase", kDefaults, {{kErase, true}}, false, true, true},
        WriteStepsCase{"AfterAFailedErase", kDefaults, {{kErase, false}}, true, true, true},
        WriteStepsCase{"AfterAnEraseAndARead",
                       kDefaults,
                       {{kErase, true}, {CommandKind::kRead, true}},
                       false,
                       true,
                       true},
        WriteStepsCase{
            "ASecondAfterAnErase", kDefaults, {{kErase, true}, {kWrite, true}}, true, true, true},
        WriteStepsCase{"AfterAnEraseAndAFailedWrite",
                       kDefaults,
                       {{kErase, true}, {kWrite, false}},
                       true,
                       true,
                       true},
        WriteStepsCase{"AfterAFailedEraseThatFollowedAnErase",
                       kDefaults,
                       {{kErase, true}, {kErase, false}},
                       false,
                       true,
                       true},
        WriteStepsCase{"AfterAWriteThenAnErase",
                       kDefaults,
                       {{kWrite, true}, {kErase, true}},
                       false,
                       true,
                       true},
        // The write alone, as the reference has it.
        WriteStepsCase{"NoVerify", kNoVerify, {}, false, false, true},
        // --exact changes the link, not the steps.
        WriteStepsCase{"ExactLine", kExactLine, {}, true, true, true},
        WriteStepsCase{"Reference", target::kReferenceSteps, {}, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
