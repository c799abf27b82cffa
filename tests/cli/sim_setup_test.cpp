// The simulation options as they reach the simulated boards.
#include "cli/sim_setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/help_text.h"
#include "cli/sim_models.h"
#include "program/shell.h"
#include "sim/sim_port_driver.h"
#include "tests/cli/run_rig.h"
#include "tests/support/scratch_dir.h"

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

// --sim-flash: every model the simulation has, by its name in any case, in the socket of LPT1's
// board, ending where RAM begins.
TEST(SimFlashOption, PutsTheNamedChipOnTheBoard) {
  for (const cli::SimFlashModel& model : cli::SimFlashModels()) {
    SCOPED_TRACE(model.name);
    std::string upper = model.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const cli::ParsedLine line =
        cli::ParseCommandLine({"--simulate", "--sim-flash", upper, "read", "x"});
    ASSERT_EQ(line.kind, cli::ParsedLine::Kind::kRun) << line.error;
    sim::SimBoards boards;
    cli::ConfigureSimBoards(line.options.sim, boards);
    EXPECT_EQ(boards.lpt1.Chip().Name(), model.name);
    EXPECT_EQ(boards.lpt1.FlashBase() + boards.lpt1.FlashSize(), sim::kRamBase);
    EXPECT_EQ(boards.lpt1.FlashSize(), boards.lpt1.Chip().Size());
  }
  const cli::ParsedLine unknown =
      cli::ParseCommandLine({"--simulate", "--sim-flash", "no-such-chip", "read", "x"});
  EXPECT_EQ(unknown.kind, cli::ParsedLine::Kind::kUsageError);
}

// Without --sim-flash and --sim-timing the board keeps the chip it has, and what the chip holds.
TEST(SimFlashOption, LeavesTheBoardsOwnChipAloneWhenNoneIsNamed) {
  sim::SimBoards boards;
  boards.lpt1.SetFlashImage({0x12, 0x34});
  cli::ConfigureSimBoards(cli::ParseCommandLine({"--simulate", "read", "x"}).options.sim, boards);
  EXPECT_EQ(boards.lpt1.Chip().Name(), cli::SimFlashModels().front().name);
  EXPECT_EQ(boards.lpt1.ReadTargetByte(boards.lpt1.FlashBase() + 1), 0x34);
}

TEST(SimFlashOption, ListsEveryChipInTheUsageTextTheDefaultFirst) {
  const std::string usage = cli::UsageText();
  std::size_t at = usage.find("Simulated flash chips");
  ASSERT_NE(at, std::string::npos);
  for (const cli::SimFlashModel& model : cli::SimFlashModels()) {
    const std::size_t next = usage.find(model.name, at);
    EXPECT_NE(next, std::string::npos) << model.name;
    at = next;
  }
}

TEST(SimTimingOption, TakesFastAndTypicalOnly) {
  for (const char* value : {"fast", "typical", "TYPICAL"}) {
    EXPECT_EQ(cli::ParseCommandLine({"--simulate", "--sim-timing", value, "read", "x"}).kind,
              cli::ParsedLine::Kind::kRun)
        << value;
  }
  EXPECT_EQ(cli::ParseCommandLine({"--simulate", "--sim-timing", "slow", "read", "x"}).kind,
            cli::ParsedLine::Kind::kUsageError);
}

// A state file of the simulation before its CPU ran code: refused, with the way out.
TEST(SimStateOption, RefusesAFileOfAnOlderVersionAndSaysToDeleteIt) {
  testing_support::ScratchDir dir("zelvok-sim-state");
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.Path("board.state");
  {
    std::ofstream file(path, std::ios::binary);
    file << "ZELVOK-SIM-BOARD";
    file.put(1).put(0).put(0).put(0);  // version 1, little-endian
    file << std::string(64, '\0');
  }
  sim::Board board;
  std::string why;
  EXPECT_FALSE(cli::LoadBoardState(path, board, why));
  EXPECT_EQ(why, "--sim-state: cannot use " + path +
                     ": it was saved by an older simulated board (state version 1; this one keeps "
                     "2): delete it to start with a new board");
}

struct StuckCase {
  const char* name;
  std::vector<std::string> line;  // after --simulate
  const char* ending;             // the log's last line before the separator
};

class SimStuckOption : public cli_testing::RunCommandsTest,
                       public ::testing::WithParamInterface<StuckCase> {};

// The chip's faults from the command line: the handler finds them and says no completion.
TEST_P(SimStuckOption, MakesTheHandlerFailWhereTheChipDoes) {
  const StuckCase& c = GetParam();
  std::vector<std::string> args = {"--simulate"};
  args.insert(args.end(), c.line.begin(), c.line.end());
  for (std::string& word : args)
    if (word == "IMG") word = File("img.bin", cli_testing::Image(4096));
  EXPECT_EQ(Run(args), cli::kExitFailed);
  EXPECT_EQ(cli_testing::SplitLines(out.Text()).end()[-2], c.ending) << err.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SimStuckOption,
    ::testing::Values(
        StuckCase{"Block", {"--sim-stuck-block", "0x7FF10000", "connect", "erase"}, "Yok "},
        StuckCase{"Cell",
                  {"--sim-stuck-cell", "0x7FF00010", "connect", "erase", "write", "IMG"},
                  "Flash Adres Yazma Hatasi       7FF00000 ACK = FA020100"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
