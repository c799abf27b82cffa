// The simulation options as they reach the simulated boards.
#include "cli/sim_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/shell.h"
#include "sim/sim_port_driver.h"
#include "tests/cli/run_rig.h"

namespace {

using cli_testing::FlashWindow;

constexpr std::size_t kBlockRoom = 256;  // the longest block a read can return

struct BlockCase {
  const char* name;
  const char* option;
  std::int32_t length;
};

class SimBlockOption : public ::testing::TestWithParam<BlockCase> {};

TEST_P(SimBlockOption, SetsTheLengthOfTheBoardsBlockReplies) {
  const BlockCase& c = GetParam();
  const cli::ParsedLine line =
      cli::ParseCommandLine({"--simulate", "--sim-block", c.option, "read", "x"});
  sim::SimBoards boards;
  cli::ConfigureSimBoards(line.options.sim, boards);
  testing_support::FakeTicks ticks;
  testing_support::FakeUi ui;
  program::ProgramState state(sim::MakeSimDriverFactory(boards), ticks);
  ASSERT_TRUE(program::StartUp(state, ui));
  state.tap.JtagInit(ui);  // TRST high: the TAP leaves reset
  std::vector<std::uint8_t> block(kBlockRoom);
  ASSERT_EQ(state.link.PeekBlock(0x7FF00000, block.data()), c.length);
  block.resize(static_cast<std::size_t>(c.length));
  EXPECT_EQ(block, FlashWindow(boards.lpt1, 0x7FF00000, static_cast<std::uint32_t>(c.length)));
}

INSTANTIATE_TEST_SUITE_P(Cli, SimBlockOption,
                         ::testing::Values(BlockCase{"Full", "256", 256},
                                           BlockCase{"SixtyThreeWords", "252", 252},
                                           BlockCase{"SixteenWords", "64", 64},
                                           BlockCase{"OneWord", "4", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimFaultOption, HoldsTheBoardsTdoLineWhereItSays) {
  struct Case {
    const char* fault;
    bool tdo_stuck_high;
  };
  for (const Case& c : {Case{"stuck0", false}, Case{"stuck1", true}}) {
    SCOPED_TRACE(c.fault);
    const cli::ParsedLine line =
        cli::ParseCommandLine({"--simulate", "--sim-fault", c.fault, "read", "x"});
    sim::SimBoards boards;
    cli::ConfigureSimBoards(line.options.sim, boards);
    for (int i = 0; i < 4; ++i) {
      // TDO stays put whatever the TAP would drive.
      boards.lpt1.WriteData(sim::kLineTrst | (i % 2 ? sim::kLineTck : 0));
      EXPECT_EQ((boards.lpt1.ReadStatus() & sim::kStatusTdo) != 0, c.tdo_stuck_high);
    }
  }
}

}  // namespace
