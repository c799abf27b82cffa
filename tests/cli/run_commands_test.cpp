// The program around the commands, in process on the simulated boards: start-up, the
// commands in order on one link until the first failure, shut-down, and the exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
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

  // Parses `args` (with file names made absolute by the caller) and runs them on `boards`, as
  // --simulate does.
  int Run(const std::vector<std::string>& args) {
    const cli::ParsedLine line = cli::ParseCommandLine(args);
    EXPECT_EQ(line.kind, cli::ParsedLine::Kind::kRun) << line.error;
    options = line.options;
    cli::ConfigureSimBoards(options.sim, boards);
    cli::CliUserInterface ui(options, out.file(), err.file(), false);
    return cli::RunCommands(options, sim::MakeSimDriverFactory(boards), ticks, ui,
                            cli::SimulatedTrapImage(options, boards, stand_in));
  }
  std::string File(const char* name, const Bytes& content) {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<long>(content.size()));
    return Path(name);
  }

  testing_support::ScratchDir dir{"zelvok-cli-run"};
  sim::SimBoards boards;
  const sim::SimTrapImage stand_in;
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
  EXPECT_EQ(err.Text(),
            "zelvok-jtag-cli: no port driver to try for the port at 0x378\n"
            "parelel port tanimlanamadi kontrol et\n");
  EXPECT_EQ(out.Text(), "");
  EXPECT_FALSE(ReadFile(Path("a.bin")));
}

Bytes Image(std::size_t size) {
  Bytes image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 37 + (i >> 9));
  return image;
}

TEST_F(RunCommandsTest, TheWholeJobOnOneLineExits0AndLeavesTheImageInTheFlash) {
  const Bytes image = Image(300000);
  const std::string file = File("img.bin", image);
  EXPECT_EQ(Run({"--simulate", "--size", "2M", "connect", "erase", "blank-check", "write", file,
                 "verify", file, "read", Path("back.bin")}),
            cli::kExitDone);
  const Lines lines = SplitLines(out.Text());
  const auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  for (const char* line : {"Init OK :)", "Silme Tamam   !!!", "Blank OK", "Flash Yazildi  ",
                           "Verify OK", "ADR Okundu"})
    EXPECT_TRUE(has(line)) << line;
  EXPECT_TRUE(has("ADR Flasha Yaz [7FE00000] LEN[000493E0] : Bekleyiniz!..."));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kSeparator), 6);
  EXPECT_EQ(err.Text(), "");
  const auto back = ReadFile(Path("back.bin"));
  ASSERT_TRUE(back);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), back->begin()));
  EXPECT_TRUE(std::all_of(back->begin() + static_cast<long>(image.size()), back->end(),
                          [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(boards.lpt1.Violations().empty());
}

struct FaultCase {
  const char* name;
  std::function<void(sim::Board&)> fault;
  std::vector<std::string> commands;  // after connect; "IMG" stands for the image file
  const char* failure_line;           // the last line before the separator
};

class RunCommandsFails : public RunCommandsTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RunCommandsFails, Exits1WithTheLineThatSaysWhyAndRunsNothingAfter) {
  const FaultCase& c = GetParam();
  const std::string file = File("img.bin", Image(10000));
  GetParam().fault(boards.lpt1);
  std::vector<std::string> args = {"--simulate", "connect"};
  for (std::string word : c.commands) {
    if (word.rfind("IMG", 0) == 0) word.replace(0, 3, file);
    args.push_back(word);
  }
  args.push_back("read");
  args.push_back(Path("never.bin"));
  EXPECT_EQ(Run(args), cli::kExitFailed);
  const Lines lines = SplitLines(out.Text());
  ASSERT_GE(lines.size(), 2u);
  std::string expected = c.failure_line;
  const std::size_t at = expected.find("IMG");
  if (at != std::string::npos) expected.replace(at, 3, file);
  // Connect's early ends log no separator; every other failure ends with one.
  EXPECT_EQ(lines.back() == kSeparator ? lines.end()[-2] : lines.back(), expected);
  EXPECT_FALSE(ReadFile(Path("never.bin")));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RunCommandsFails,
    ::testing::Values(FaultCase{"TrapNotRunning",
                                [](sim::Board& b) { b.SetJtiptrReadFault(0); },
                                {"erase"},
                                "Init Fail JTiptr : 00000000"},
                      FaultCase{"HaltNotConfirmed",
                                [](sim::Board& b) { b.SetCpuControlReadFault(0); },
                                {"erase"},
                                "Yok  CPU Kontrol, Cihazi yeniden acin            "},
                      FaultCase{"EraseNeverDone",
                                [](sim::Board& b) { b.SetTrapCompletionRead(std::nullopt); },
                                {"erase"},
                                "Yok "},
                      FaultCase{"WriteNeverDone",
                                [](sim::Board& b) { b.SetTrapCompletionRead(std::nullopt); },
                                {"write", "IMG"},
                                "Flash Adres Yazma Hatasi       7FF00000 ACK = 00000100"},
                      FaultCase{"VerifyOnTheFactoryFlash",
                                [](sim::Board&) {},
                                {"verify", "IMG"},
                                "Verify Fail [7FF00000] 9961 bytes differ"},
                      FaultCase{"BlankCheckOnTheFactoryFlash",
                                [](sim::Board&) {},
                                {"blank-check"},
                                "Blank Fail [7FF00000]"},
                      FaultCase{"WriteOfAMissingFile",
                                [](sim::Board&) {},
                                {"write", "IMG.missing"},
                                "File IMG.missing  fail"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunCommandsTest, AnImageLongerThanTheWindowIsRefusedAndExits1) {
  const std::string file = File("big.bin", Bytes(0x100001, 0xFF));
  EXPECT_EQ(Run({"--simulate", "connect", "write", file}), cli::kExitFailed);
  EXPECT_EQ(SplitLines(out.Text()).end()[-2],
            "File " + file + " LEN[00100001] > Flash LEN[00100000]");
}

TEST_F(RunCommandsTest, ADumpThatCannotBeWrittenSaysWhyOnStderrBeforeTheBoardIsRead) {
  const std::string name = Path("no-such-dir/dump.bin");
  EXPECT_EQ(Run({"--simulate", "read", name}), cli::kExitFailed);
  EXPECT_EQ(SplitLines(out.Text()),
            (Lines{"Init JTAG", "CPU OK", "File " + name + "  fail", kSeparator}));
  EXPECT_EQ(err.Text(), "zelvok-jtag-cli: cannot write " + name + ": No such file or directory\n");
}

TEST_F(RunCommandsTest, ATrapFileGivenOnTheLineIsLoadedAndNamedByItsPath) {
  const std::string missing = Path("handlers/trap.img");
  EXPECT_EQ(Run({"--simulate", "--trap", missing, "connect"}), cli::kExitFailed);
  EXPECT_EQ(SplitLines(out.Text()).back(), "Trap :(");
  EXPECT_EQ(SplitLines(out.Text()).end()[-2], "File " + missing + "  fail");

  // Any image of our own is loaded whole and the board starts a trap from it.
  const Bytes own = Image(600);
  EXPECT_EQ(Run({"--simulate", "--trap", File("own.img", own), "connect"}), cli::kExitDone);
  EXPECT_TRUE(boards.lpt1.TrapRunning());
  for (std::uint32_t i = 0; i < own.size(); ++i)
    ASSERT_EQ(boards.lpt1.ReadTargetByte(0x80000140 + i), own[i]) << i;
}

// A port driver for LPT1 that is missing, or held by another program, and counts the tries.
class UnavailableLpt1 final : public port::PortDriver {
 public:
  UnavailableLpt1(int& tries, bool held) : tries_(tries), held_(held) {}
  bool Open(std::uint16_t first, std::uint16_t, std::string& why) override {
    found_held_ = false;
    if (first != port::kLpt1Base) {
      why = "not this driver's port";
      return false;
    }
    ++tries_;
    found_held_ = held_;
    why = held_ ? "/dev/parport0: Device or resource busy" : "/dev/parport0: no such device";
    return false;
  }
  bool PortInUseElsewhere() const override { return found_held_; }
  bool Close() override { return true; }
  void Out(std::uint16_t, std::uint8_t) override { ADD_FAILURE() << "LPT1 was driven"; }
  std::uint8_t In(std::uint16_t) override {
    ADD_FAILURE() << "LPT1 was read";
    return 0;
  }

 private:
  int& tries_;
  bool held_;
  bool found_held_ = false;
};

class OnlyLpt2 : public RunCommandsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OnlyLpt2, ThePortOptionObtainsThatPortAloneAndNeverTriesLpt1) {
  boards.lpt2.SetTdoFault(sim::TdoFault::kNone);  // this PC's cable is on LPT2
  int lpt1_tries = 0;
  const bool held = GetParam();
  const cli::ParsedLine line = cli::ParseCommandLine({"--port", "lpt2", "read", Path("a.bin")});
  cli::CliUserInterface ui(line.options, out.file(), err.file(), false);
  const auto drivers = [this, &lpt1_tries, held] {
    std::vector<std::unique_ptr<port::PortDriver>> list;
    list.push_back(std::make_unique<UnavailableLpt1>(lpt1_tries, held));
    list.push_back(std::make_unique<sim::SimPortDriver>(boards.lpt2, port::kLpt2Base));
    return list;
  };
  EXPECT_EQ(cli::RunCommands(line.options, drivers, ticks, ui), cli::kExitDone);
  EXPECT_EQ(lpt1_tries, 0);
  EXPECT_EQ(SplitLines(out.Text()).end()[-2], "ADR Okundu");
  EXPECT_EQ(ReadFile(Path("a.bin")), FlashWindow(boards.lpt2, 0x7FF00000, 0x100000));
}

INSTANTIATE_TEST_SUITE_P(Lpt1, OnlyLpt2, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "HeldElsewhere" : "Missing"; });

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
