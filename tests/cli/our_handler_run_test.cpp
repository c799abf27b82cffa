// The command line with the project's own trap handler executed by the simulated board: the
// chip connect reports for each flash model, erase's progress in blocks, the handler's own
// words for a block that does not erase and a cell that does not program, a handler still busy
// for a run that was stopped, a window larger than the chip, and --exact as it always was.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "board/handler_table.h"
#include "cli/stop_signals.h"
#include "tests/cli/run_rig.h"
#include "tests/support/built_trap.h"

namespace {

using cli_testing::Lines;
using cli_testing::RunCommandsTest;

// Runs whole command lines against a simulated board that executes the trap handler, then checks
// the exit code, the lines on stderr and often the flash itself. Two tables feed parameterised
// suites, one for the chip connect reports and one for faults; the other tests cover progress,
// stops, refusals and --exact. The board outlives a single Run, so a test can connect in one call
// and erase in the next. The text in err outlives it too, which is why it is cleared between runs
// whose output must be told apart.
constexpr const char* kPrefix = "zelvok-jtag-cli: ";

struct ChipCase {
  const char* name;
  const char* model;
  const char* size;
  Lines notes;  // connect's lines after its result line
};

class OurHandlerConnect : public RunCommandsTest, public ::testing::WithParamInterface<ChipCase> {};

TEST_P(OurHandlerConnect, ReportsTheChipItProbed) {
  const ChipCase& c = GetParam();
  ASSERT_EQ(Run({"--simulate", "--sim-flash", c.model, "--size", c.size, "connect"}),
            cli::kExitDone)
      << err.Text();
  const Lines said = ErrLines();
  ASSERT_FALSE(said.empty());
  // The text before the last "): " is skipped, so it does not matter what stands there. If the
  // mark were missing, npos + 3 would wrap round to 2 and the comparison would fail on the wrong
  // text.
  EXPECT_EQ(said.front().substr(said.front().rfind("): ") + 3),
            "Zelvok Jtag's own handler, version 1, runs");
  // The lines must match exactly, so an extra warning fails the case as well. begin() + 1 relies
  // on the check above that there is at least one line.
  EXPECT_EQ(Lines(said.begin() + 1, said.end()), c.notes);
}

// The window ends at 7FFFFFFF, so 1 MB starts at 0x80000000 - 0x100000 = 7FF00000. This is a
// warning only: connect still ends with kExitDone.
const char* const kLarger =
    "zelvok-jtag-cli: connect: warning: the flash chip is 2 MB, larger than the 1 MB window of "
    "--size: erase, write and read cover 7FF00000..7FFFFFFF only; use --size 2M for all of it";

// The size and block count are the chip's, not the window's: the 2 MB top-boot chip has 35 erase
// blocks with --size 1M too. WithoutCfi expects the same IDs, width and blocks as
// AmdBottomBoot1Mb, and only the source of the facts differs, "ID table" instead of CFI.
INSTANTIATE_TEST_SUITE_P(
    Models, OurHandlerConnect,
    ::testing::Values(
        ChipCase{
            "AmdTopBoot2Mb",
            "amd16-top-2m",
            "2M",
            {"zelvok-jtag-cli: connect: flash: CFI command set 0002 (AMD/JEDEC), x16, 2 MB, 35 "
             "erase blocks, maker 01 device 22C4"}},
        ChipCase{
            "AmdTopBoot2MbInThe1MbWindow",
            "amd16-top-2m",
            "1M",
            {"zelvok-jtag-cli: connect: flash: CFI command set 0002 (AMD/JEDEC), x16, 2 MB, 35 "
             "erase blocks, maker 01 device 22C4",
             kLarger}},
        ChipCase{
            "AmdBottomBoot2Mb",
            "amd16-bottom-2m",
            "2M",
            {"zelvok-jtag-cli: connect: flash: CFI command set 0002 (AMD/JEDEC), x16, 2 MB, 35 "
             "erase blocks, maker 01 device 2249"}},
        ChipCase{
            "AmdTopBoot1Mb",
            "amd16-top-1m",
            "1M",
            {"zelvok-jtag-cli: connect: flash: CFI command set 0002 (AMD/JEDEC), x16, 1 MB, 19 "
             "erase blocks, maker 01 device 22DA"}},
        ChipCase{
            "AmdBottomBoot1Mb",
            "amd16-bottom-1m",
            "1M",
            {"zelvok-jtag-cli: connect: flash: CFI command set 0002 (AMD/JEDEC), x16, 1 MB, 19 "
             "erase blocks, maker 01 device 225B"}},
        ChipCase{"AmdByteWide",
                 "amd8-2m",
                 "2M",
                 {"zelvok-jtag-cli: connect: flash: CFI command set 0002 (AMD/JEDEC), x8, 2 MB, 35 "
                  "erase blocks, maker 20 device C4"}},
        ChipCase{"IntelLockedAtPowerUp",
                 "intel16-2m",
                 "2M",
                 {"zelvok-jtag-cli: connect: flash: CFI command set 0003 (Intel/Sharp), x16, 2 MB, "
                  "39 erase blocks, maker 89 device 88C2"}},
        ChipCase{"WithoutCfi",
                 "nocfi-1m",
                 "1M",
                 {"zelvok-jtag-cli: connect: flash: ID table, command set 0002 (AMD/JEDEC), x16, 1 "
                  "MB, 19 erase blocks, maker 01 device 225B"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The progress line drawn on the board's own clock, so that its redraws follow the erase.
TEST_F(RunCommandsTest, AnEraseOfOurHandlerDrawsItsBlocksAndEndsDone) {
  // This test calls cli::RunCommands itself, with its own user interface, and so needs the parsed
  // options. They repeat the timing and size of the connect below.
  const cli::ParsedLine line =
      cli::ParseCommandLine({"--simulate", "--sim-timing", "typical", "--size", "2M", "erase"});
  ASSERT_EQ(Run({"--simulate", "--sim-timing", "typical", "--size", "2M", "connect"}),
            cli::kExitDone);
  err.Clear();
  // The interface takes its time in seconds, so 250 ms becomes 0.25. The same ticks object goes to
  // RunCommands, which keeps the command and its progress line on one clock.
  cli::CliUserInterface ui(
      line.options, out.file(), err.file(), true, [this] { return ticks.NowMs() / 1000.0; }, stop);
  ASSERT_EQ(cli::RunCommands(line.options, pc.Drivers(), ticks, ui,
                             cli::SimulatedTrapImage(line.options)),
            cli::kExitDone)
      << err.Text();
  // Every drawing: "N of 35 blocks (P%)...", N never going back, from 0 to all of them.
  std::vector<int> drawn;
  std::string text = err.Text();
  // Each drawing begins with a carriage return. Text after one that is not of the form "12 of 35
  // blocks" gives sscanf fewer than two numbers and is passed over.
  for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
    int blocks = -1;
    int total = 0;
    if (std::sscanf(text.c_str() + at + 1, "%d of %d blocks", &blocks, &total) == 2) {
      EXPECT_EQ(total, 35);
      drawn.push_back(blocks);
    }
  }
  // Asks for at least one drawing besides the first and the last. It is an ASSERT because front()
  // and back() need a list that is not empty.
  ASSERT_GE(drawn.size(), 3u) << text;
  EXPECT_EQ(drawn.front(), 0);
  EXPECT_EQ(drawn.back(), 35);
  // Equal neighbours pass, so a count may be drawn twice, but it may not go back.
  EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
  EXPECT_NE(text.find("zelvok-jtag-cli: erase: flash window 7FE00000..7FFFFFFF erased (35 erase "
                      "blocks)"),
            std::string::npos);
  // Looks at the flash itself, since the result line alone would not prove that each byte was
  // erased to 0xFF.
  EXPECT_TRUE(std::all_of(boards.lpt1.Flash().begin(), boards.lpt1.Flash().end(),
                          [](std::uint8_t b) { return b == 0xFF; }));
}

struct FaultCase {
  const char* name;
  std::vector<std::string> commands;  // after --simulate --size 2M
  std::string reason;                 // the last line on stderr
};

class OurHandlerFaults : public RunCommandsTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(OurHandlerFaults, NameTheHandlersCauseAndAddress) {
  const FaultCase& c = GetParam();
  // The stuck cell 7FE12340 lies 0x12340 bytes into the window from 7FE00000, inside the 0x20000
  // bytes of an image written from the window's start. A much shorter image would not reach it.
  File("img.bin", cli_testing::Image(0x20000));
  std::vector<std::string> args = {"--simulate", "--size", "2M"};
  // The table cannot know where the test's file will be, so the word IMG stands for its path and
  // is replaced here.
  for (const std::string& word : c.commands) args.push_back(word == "IMG" ? Path("img.bin") : word);
  EXPECT_EQ(Run(args), cli::kExitFailed);
  // All commands of a case share one run, and the earlier ones leave lines of their own, so only
  // the last line is compared, in full.
  EXPECT_EQ(ErrLines().back(), kPrefix + c.reason);
}

// The command named at the start of each reason is part of the check. A stuck block already fails
// in erase, while a stuck cell lets connect and erase pass and shows only when write programs it.
INSTANTIATE_TEST_SUITE_P(
    Faults, OurHandlerFaults,
    ::testing::Values(
        FaultCase{"ABlockThatWillNotErase",
                  {"--sim-stuck-block", "0x7FE30000", "connect", "erase"},
                  "erase: the block at 7FE30000 did not erase within the chip's own time: "
                  "power-cycle the board, then connect and erase again; a block that fails "
                  "again is worn or protected"},
        FaultCase{"ACellThatWillNotProgram",
                  {"--sim-stuck-cell", "0x7FE12340", "connect", "erase", "write", "IMG"},
                  "write: the flash at 7FE12340 did not take the word: a bit there stayed 0 (not "
                  "erased) or the cell is worn; the flash holds part of the image; erase and "
                  "write again, and if it fails at the same address the chip is faulty there"}),
    [](const auto& info) { return std::string(info.param.name); });

// -q keeps the result line back: -v still says whether our handler runs.
TEST_F(RunCommandsTest, QuietAndVerboseStillSayWhetherOurHandlerRuns) {
  EXPECT_EQ(Run({"--simulate", "-q", "-v", "connect"}), cli::kExitDone) << err.Text();
  const Lines said = ErrLines();
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "zelvok-jtag-cli: connect: trap image " +
                             testing_support::BuiltTrapBesideTheProgram() +
                             ": Zelvok Jtag's own handler, version 1, runs");
}

// A run stopped during the erase leaves the handler erasing: the next run finds it busy and
// changes nothing, and once it is done the run after goes on.
TEST_F(RunCommandsTest, AHandlerStillErasingForAStoppedRunIsFoundByTheNextOne) {
  // With typical timing the erase lasts long enough for the stop below to arrive in the middle of
  // it.
  ASSERT_EQ(Run({"--simulate", "--sim-timing", "typical", "--size", "2M", "connect"}),
            cli::kExitDone);
  err.Clear();
  int asks = 0;
  // The first 40 asks return 0, and from the 41st on SIGINT is reported. The stop has to fall
  // after the erase has begun and before it is done, so a change in how often the commands ask may
  // mean choosing another number.
  stop.signal = [&asks] { return ++asks > 40 ? SIGINT : 0; };
  EXPECT_EQ(Run({"--simulate", "--sim-timing", "typical", "--size", "2M", "erase"}),
            cli::kSignalExitBase + SIGINT);
  const std::string stopped = ErrLines().back();
  EXPECT_NE(stopped.find("the handler goes on by itself and may still be erasing"),
            std::string::npos)
      << stopped;
  // asks is already past 40, so the next run would be stopped at its first ask if this stayed set.
  stop.signal = nullptr;
  err.Clear();
  // Taken while the erase is still under way. The last check of this test compares against it to
  // show that the flash went on changing after the stopped run.
  const std::vector<std::uint8_t> flash_before = boards.lpt1.Flash();
  EXPECT_EQ(Run({"--simulate", "--sim-timing", "typical", "--size", "2M", "blank-check"}),
            cli::kExitFailed);
  const std::string busy = ErrLines().back();
  // Compares the beginning only: the number of blocks done follows the bracket and depends on
  // where the stop fell.
  EXPECT_EQ(busy.rfind("zelvok-jtag-cli: blank-check: the trap handler is still erasing (", 0), 0u)
      << busy;
  EXPECT_NE(busy.find("wait until it is done"), std::string::npos) << busy;
  // The board's time goes on while nobody looks: a minute later the erase is through.
  constexpr std::uint64_t kStepNs = 50ULL * 1000 * 1000;
  // 1200 steps of 50 ms make 60 s of board time, the minute that the busy message speaks of.
  for (int step = 0; step < 1200; ++step) {
    boards.lpt1.Wait(kStepNs);
    boards.lpt1.CatchUpCpu();
  }
  err.Clear();
  EXPECT_EQ(Run({"--simulate", "--sim-timing", "typical", "--size", "2M", "blank-check"}),
            cli::kExitDone)
      << err.Text();
  EXPECT_NE(flash_before, boards.lpt1.Flash());
}

TEST_F(RunCommandsTest, AWindowLargerThanTheChipIsRefusedBeforeTheErase) {
  // The chip is fitted before the copy is taken, so that before shows the model the run names with
  // --sim-flash. Otherwise the last comparison could fail just because the chip was exchanged.
  ASSERT_TRUE(boards.lpt1.UseFlashChip("amd16-top-1m", sim::FlashTimingPreset::kFast));
  const std::vector<std::uint8_t> before = boards.lpt1.Flash();
  EXPECT_EQ(Run({"--simulate", "--sim-flash", "amd16-top-1m", "--size", "2M", "connect", "erase"}),
            cli::kExitFailed);
  // The last line comes from erase, so connect accepted the chip and only the erase was refused. A
  // 1 MB chip starts at 7FF00000, and the lower half of the 2 MB window, from 7FE00000, has no
  // chip behind it.
  EXPECT_EQ(ErrLines().back(),
            "zelvok-jtag-cli: erase: the flash chip is 1 MB, smaller than the 2 MB window from "
            "7FE00000: erase would reach below the chip; use --size 1M (nothing was sent to the "
            "flash)");
  EXPECT_EQ(boards.lpt1.Flash(), before);
}

TEST_F(RunCommandsTest, AHungHandlerIsGivenUpOnceItsCountStoodStillPastTheChipsTime) {
  ASSERT_EQ(Run({"--simulate", "--size", "2M", "connect"}), cli::kExitDone);
  // Set only after connect has run, because connect needs a working handler to probe the chip.
  boards.lpt1.SetFreezeOnCommand(true);
  err.Clear();
  EXPECT_EQ(Run({"--simulate", "--size", "2M", "erase"}), cli::kExitFailed);
  const std::string reason = ErrLines().back();
  // The text is compared up to the number of seconds, which is left open. "0 of 35" shows that the
  // total was known although no block was finished.
  EXPECT_EQ(reason.rfind("zelvok-jtag-cli: erase: the trap handler's erase of 7FE00000 (0 of 35 "
                         "blocks done) made no progress for ",
                         0),
            0u)
      << reason;
}

// The reference link never reads the handler's words: our handler runs, and the commands
// wait for it as for any trap handler, by --poll-limit status reads.
TEST_F(RunCommandsTest, TheExactLinkNeverLooksAtOurHandler) {
  EXPECT_EQ(Run({"--simulate", "--exact", "--size", "2M", "connect", "erase"}), cli::kExitDone)
      << err.Text();
  const Lines said = ErrLines();
  // One line is from connect and one from erase. The flash line that connect adds in the runs
  // above is absent here.
  ASSERT_EQ(said.size(), 2u) << err.Text();
  EXPECT_EQ(said[0].substr(said[0].rfind("): ") + 3), "not looked at with --exact");
  const std::uint32_t table = board::HandlerTableAddress(trap_layout::TableIdentity);
  // Goes through the commands the board decoded and fails on a block read that starts anywhere
  // from TableIdentity to TableCause, both included. This covers the table only while those two
  // entries are its lowest and highest addresses, so an entry added outside them needs new bounds.
  for (const sim::DecodedCommand& c : boards.lpt1.Commands())
    EXPECT_FALSE(c.kind == sim::CommandKind::kBlockRead && c.address >= table &&
                 c.address <= board::HandlerTableAddress(trap_layout::TableCause))
        << "a read of the handler's table at " << c.address;
}

}  // namespace
