// The program around the commands, in process on the simulated boards: start-up, the
// commands in order on one link until the first failure, shut-down, and the exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/run_commands.h"
#include "cli/sim_setup.h"
#include "sim/sim_port_driver.h"
#include "tests/cli/captured_stream.h"
#include "tests/support/fake_ui.h"
#include "tests/support/scratch_dir.h"

namespace {

using cli_testing::Lines;
using cli_testing::SplitLines;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kSeparator = "---------------------";
constexpr std::size_t kBlockRoom = 256;  // the longest block a read can return

std::optional<Bytes> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The board's flash from `base` for `size` bytes, as a read of that window must give it.
Bytes FlashWindow(const sim::Board& board, std::uint32_t base, std::uint32_t size) {
  const auto begin = board.Flash().begin() + (base - board.FlashBase());
  return Bytes(begin, begin + size);
}

class RunCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.ok()); }
  std::string Path(const char* name) const { return dir.Path(name); }

  // Parses `args` (with file names made absolute by the caller) and runs them on `boards`.
  int Run(const std::vector<std::string>& args) {
    const cli::ParsedLine line = cli::ParseCommandLine(args);
    EXPECT_EQ(line.kind, cli::ParsedLine::Kind::kRun) << line.error;
    options = line.options;
    cli::ConfigureSimBoards(options.sim, boards);
    cli::CliUserInterface ui(options, out.file(), err.file(), false);
    return cli::RunCommands(options, sim::MakeSimDriverFactory(boards), ticks, ui);
  }

  testing_support::ScratchDir dir{"zelvok-cli-run"};
  sim::SimBoards boards;
  testing_support::FakeTicks ticks;
  cli::CliOptions options;
  cli_testing::CapturedStream out, err;
};

TEST_F(RunCommandsTest, AReadOf1MbWritesTheUpperMegabyteOfTheFlashAndExits0) {
  EXPECT_EQ(Run({"--simulate", "read", Path("a.bin")}), cli::kExitDone);
  EXPECT_EQ(
      SplitLines(out.Text()),
      (Lines{"Init JTAG", "CPU OK", "ADR Oku [7FF00000]:LEN[00100000]", "ADR Okundu", kSeparator}));
  EXPECT_EQ(err.Text(), "");
  EXPECT_EQ(ReadFile(Path("a.bin")), FlashWindow(boards.lpt1, 0x7FF00000, 0x100000));
}

TEST_F(RunCommandsTest, TwoReadsRunInOrderOnTheSameBoardAndLink) {
  EXPECT_EQ(Run({"--simulate", "--size", "2M", "--sim-block", "252", "read", Path("a.bin"), "read",
                 Path("b.bin")}),
            cli::kExitDone);
  const Lines one = {"Init JTAG", "CPU OK", "ADR Oku [7FE00000]:LEN[00200000]", "ADR Okundu",
                     kSeparator};
  Lines both = one;
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(SplitLines(out.Text()), both);
  const Bytes whole = FlashWindow(boards.lpt1, 0x7FE00000, 0x200000);
  EXPECT_EQ(ReadFile(Path("a.bin")), whole);
  EXPECT_EQ(ReadFile(Path("b.bin")), whole);
  // Both reads went to the one board, in blocks of the size it was told to answer with.
  std::size_t reads = 0;
  for (const sim::DecodedCommand& command : boards.lpt1.Commands()) {
    if (command.kind != sim::CommandKind::kBlockRead) continue;
    EXPECT_EQ(command.length, 252u);
    ++reads;
  }
  EXPECT_EQ(reads, 2 * (1 + 8323u));  // per read: the CPU check, then 8323 blocks
}

TEST_F(RunCommandsTest, TheFirstFailingCommandStopsTheRestAndExits1WithoutAFile) {
  EXPECT_EQ(
      Run({"--simulate", "--sim-fault", "stuck0", "read", Path("a.bin"), "read", Path("b.bin")}),
      cli::kExitFailed);
  EXPECT_EQ(SplitLines(out.Text()), (Lines{"Init JTAG", "CPU Yok ", kSeparator}));
  EXPECT_FALSE(ReadFile(Path("a.bin")));
  EXPECT_FALSE(ReadFile(Path("b.bin")));
}

TEST_F(RunCommandsTest, AReadStoppedHalfWayExits1AndTheNextCommandDoesNotRun) {
  // The board receives five bytes per block read (command and address), the CPU check's
  // first: byte 50 is the command byte of the tenth flash block, and goes unacknowledged.
  boards.lpt1.DropAckAt(50);
  EXPECT_EQ(Run({"--simulate", "read", Path("a.bin"), "read", Path("b.bin")}), cli::kExitFailed);
  const Lines lines = SplitLines(out.Text());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
            (Lines{"Init JTAG", "CPU OK", "ADR Oku [7FF00000]:LEN[00100000]"}));
  EXPECT_EQ(lines[3], "ADR Okunamadi[7FF00900]");  // nine whole blocks were read
  EXPECT_EQ(lines[4], kSeparator);
  EXPECT_FALSE(ReadFile(Path("b.bin")));
}

TEST_F(RunCommandsTest, ThePortChoicePicksTheBoardAndLpt2HasNone) {
  EXPECT_EQ(Run({"--simulate", "--port", "lpt2", "read", Path("a.bin")}), cli::kExitFailed);
  EXPECT_EQ(SplitLines(out.Text()), (Lines{"Init JTAG", "CPU Yok ", kSeparator}));
  EXPECT_EQ(boards.lpt1.Counters().data_writes, 0u);
  EXPECT_GT(boards.lpt2.Counters().clocks, 0u);
  EXPECT_FALSE(ReadFile(Path("a.bin")));
}

TEST_F(RunCommandsTest, ShutDownReleasesTheTargetAfterSuccessAndAfterFailure) {
  for (const char* fault :
       {static_cast<const char*>("stuck1"), static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(fault ? fault : "no fault");
    std::vector<std::string> args = {"--simulate"};
    if (fault) args.insert(args.end(), {"--sim-fault", fault});
    args.insert(args.end(), {"read", Path("a.bin")});
    Run(args);
    // TRST low holds the TAP in reset: the CPU runs free of the debugger.
    EXPECT_EQ(boards.lpt1.State(), sim::TapState::kTestLogicReset);
  }
}

TEST_F(RunCommandsTest, NoPortAtStartUpShowsTheDialogTextExits1AndRunsNothing) {
  const cli::ParsedLine line = cli::ParseCommandLine({"read", Path("a.bin")});
  cli::CliUserInterface ui(line.options, out.file(), err.file(), false);
  EXPECT_EQ(cli::RunCommands(
                line.options, [] { return port::MakeNoDrivers(); }, ticks, ui),
            cli::kExitFailed);
  EXPECT_EQ(err.Text(), "parelel port tanimlanamadi kontrol et\n");
  EXPECT_EQ(out.Text(), "");
  EXPECT_FALSE(ReadFile(Path("a.bin")));
}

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
  target::ProgramState state(sim::MakeSimDriverFactory(boards), ticks);
  ASSERT_TRUE(target::StartUp(state, ui));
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
