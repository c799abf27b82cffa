// The program around the commands, in process on the simulated boards: start-up, the
// commands in order on one link until the first failure, shut-down, and the exit status.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/handler_table.h"
#include "board/trap_interface.h"
#include "cli/run_commands.h"
#include "cli/sim_setup.h"
#include "cli/stop_signals.h"
#include "files/dump_file.h"
#include "files/file_calls.h"
#include "flash/block_reader.h"
#include "flash/sha256.h"
#include "program/shell.h"
#include "sim/sim_port_driver.h"
#include "sim/simulated_pc.h"
#include "tests/cli/run_rig.h"
#include "tests/support/built_trap.h"

namespace {

using cli_testing::Bytes;
using cli_testing::Descriptor;
using cli_testing::FlashWindow;
using cli_testing::Image;
using cli_testing::Lines;
using cli_testing::LooksLike2Mb;
using cli_testing::ReadFile;
using cli_testing::RunCommandsTest;
using cli_testing::SplitLines;

constexpr const char* kSeparator = cli_testing::kSeparator;

// The simulated board's chip is 2 MB: a read of the 1 MB window does its job and says so.
TEST_F(RunCommandsTest, AReadOf1MbWritesTheUpperMegabyteOfTheFlashAndExits0) {
  EXPECT_EQ(Run({"--simulate", "read", Path("a.bin")}), cli::kExitDone);
  EXPECT_EQ(
      SplitLines(out.Text()),
      (Lines{"Init JTAG", "CPU OK", "ADR Oku [7FF00000]:LEN[00100000]", "ADR Okundu", kSeparator}));
  const Lines lines = ErrLines();
  ASSERT_EQ(lines.size(), 2u) << err.Text();
  EXPECT_TRUE(cli_testing::IsResult(lines[0], "read", "1048576 bytes read into " + Path("a.bin")))
      << lines[0];
  EXPECT_EQ(lines[1], LooksLike2Mb("read"));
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
  // Per read: the CPU check, the look for our own handler's identity, then 8323 blocks, twice.
  EXPECT_EQ(reads, 2 * (2 + 2 * 8323u));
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
  // first: byte 50 is the command byte of the tenth flash block, and goes unacknowledged. The
  // reference link reads each block once, and that ends it.
  boards.lpt1.DropAckAt(50);
  EXPECT_EQ(Run({"--simulate", "--exact", "read", Path("a.bin"), "read", Path("b.bin")}),
            cli::kExitFailed);
  const Lines lines = SplitLines(out.Text());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
            (Lines{"Init JTAG", "CPU OK", "ADR Oku [7FF00000]:LEN[00100000]"}));
  EXPECT_EQ(lines[3], "ADR Okunamadi[7FF00900]");  // nine whole blocks were read
  EXPECT_EQ(lines[4], kSeparator);
  EXPECT_FALSE(ReadFile(Path("b.bin")));
}

TEST_F(RunCommandsTest, TheCheckedLinkReadsAgainABlockTheWindowsLinkWouldLoseAndVSaysSo) {
  // Five bytes per block read, the CPU check's first, the look for our own handler's identity,
  // then two reads per block: byte 55 is the command byte of the fifth block's second read, and
  // goes unacknowledged. The link has shown an error: that block and every later one are kept
  // on three reads with the same bytes.
  boards.lpt1.DropAckAt(55);
  EXPECT_EQ(Run({"--simulate", "-v", "read", Path("a.bin")}), cli::kExitDone);
  EXPECT_EQ(ReadFile(Path("a.bin")), FlashWindow(boards.lpt1, 0x7FF00000, 0x100000));
  std::size_t window_reads = 0;
  for (const sim::DecodedCommand& c : boards.lpt1.Commands())
    window_reads +=
        c.kind == sim::CommandKind::kBlockRead && c.address >= 0x7FF00000 && c.address < 0x80000000;
  EXPECT_EQ(window_reads, 2 * 4u + 4 + 3 * 4091u) << "four blocks on two reads, one on four";
  const Lines reasons = ErrLines();
  EXPECT_NE(std::find(reasons.begin(), reasons.end(),
                      "zelvok-jtag-cli: read: 4092 of 4096 blocks read again (a read failed or "
                      "was not confirmed)"),
            reasons.end());
}

struct NoiseCase {
  const char* name;
  std::uint32_t per_million;  // TDO bit errors
  std::uint64_t seed;
  int status;  // what this seed's errors come to
};

class NoisyRead : public RunCommandsTest, public ::testing::WithParamInterface<NoiseCase> {};

// Whatever the errors come to, a dump on disk is the flash: a read that could not make sure of
// a block fails with the reason, and leaves no file.
TEST_P(NoisyRead, NeverExits0WithADumpThatDiffersFromTheFlash) {
  const NoiseCase& c = GetParam();
  const std::string errors = std::to_string(c.per_million) + "," + std::to_string(c.seed);
  const int status = Run({"--simulate", "--sim-tdo-errors", errors, "read", Path("a.bin")});
  boards.lpt1.SetTdoBitErrors(0, 0);
  EXPECT_GT(boards.lpt1.Counters().tdo_errors, 0u);
  EXPECT_EQ(status, c.status) << err.Text();
  if (status == cli::kExitDone) {
    EXPECT_EQ(ReadFile(Path("a.bin")), FlashWindow(boards.lpt1, 0x7FF00000, 0x100000));
    EXPECT_GT(boards.lpt1.Commands().size(), 1 + 2 * 4096u) << "some block was read again";
  } else {
    EXPECT_FALSE(ReadFile(Path("a.bin")));
    ASSERT_EQ(ErrLines().size(), 1u);
    EXPECT_EQ(ErrLines()[0].rfind("zelvok-jtag-cli: read: the link is noisy at ", 0), 0u)
        << ErrLines()[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, NoisyRead,
    ::testing::Values(NoiseCase{"ThreePerMillionSeed1", 3, 1, cli::kExitDone},
                      NoiseCase{"ThirtyPerMillionSeed2", 30, 2, cli::kExitDone},
                      NoiseCase{"AHundredPerMillionSeed1", 100, 1, cli::kExitDone},
                      NoiseCase{"ThreeHundredPerMillionSeed1", 300, 1, cli::kExitFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// TDI errors reach the board alone, and a dump on disk after exit 0 is still the flash.
TEST_F(RunCommandsTest, TdiErrorsReachTheBoardApartFromTheTdoOnes) {
  const int status = Run({"--simulate", "--sim-tdi-errors", "1,7", "read", Path("a.bin")});
  EXPECT_GT(boards.lpt1.Counters().tdi_errors, 0u);
  EXPECT_EQ(boards.lpt1.Counters().tdo_errors, 0u);
  if (status == cli::kExitDone) {
    EXPECT_EQ(ReadFile(Path("a.bin")), FlashWindow(boards.lpt1, 0x7FF00000, 0x100000));
  }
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
            "zelvok-jtag-cli: parelel port tanimlanamadi kontrol et\n"
            "zelvok-jtag-cli: no way to LPT1 worked (the reasons above say why); --simulate "
            "tries the tool without hardware\n");
  EXPECT_EQ(out.Text(), "");
  EXPECT_FALSE(ReadFile(Path("a.bin")));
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
  // Six commands, and the write's read-back.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kSeparator), 7);
  // One line in English per command, on stderr, and connect's report of the chip.
  const Lines said = ErrLines();
  ASSERT_EQ(said.size(), 7u) << err.Text();
  EXPECT_EQ(said[0], "zelvok-jtag-cli: connect: trap handler started (" +
                         testing_support::BuiltTrapBesideTheProgram() + ", " +
                         std::to_string(trap_layout::kImageSize) +
                         " bytes): Zelvok Jtag's own handler, version 1, runs");
  EXPECT_EQ(said[1],
            "zelvok-jtag-cli: connect: flash: CFI command set 0002 (AMD/JEDEC), x16, 2 MB, 35 "
            "erase blocks, maker 01 device 22C4");
  EXPECT_EQ(said[2],
            "zelvok-jtag-cli: erase: flash window 7FE00000..7FFFFFFF erased (35 erase blocks)");
  EXPECT_EQ(said[3], "zelvok-jtag-cli: blank-check: all 0xFF (7FE00000..7FFFFFFF)");
  EXPECT_TRUE(cli_testing::IsResult(said[4], "write", "300000 bytes written and verified in"))
      << said[4];
  EXPECT_EQ(said[5], "zelvok-jtag-cli: verify: 300000 bytes match " + file + ", SHA-256 " +
                         flash::Sha256Hex(image.data(), image.size()));
  EXPECT_TRUE(cli_testing::IsResult(said[6], "read", "2097152 bytes read into " + Path("back.bin")))
      << said[6];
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
  // Placeholders: IMG the image file, BIG one longer than the window, OUT a dump to write.
  std::vector<std::string> args;
  const char* failure_line;  // the last log line before the separator ("" for none)
  const char* reason;        // the one line on stderr, after "zelvok-jtag-cli: "
  // The differing ranges a failed comparison lists before it, after the command's name.
  std::vector<std::string> ranges = {};
};

class RunCommandsFails : public RunCommandsTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  std::string Expand(std::string text) {
    const std::pair<const char*, std::string> names[] = {
        {"IMG", Path("img.bin")}, {"BIG", Path("big.bin")}, {"OUT", Path("no-dir/out.bin")}};
    for (const auto& [placeholder, path] : names) {
      for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;)
        text.replace(at, 3, path);
    }
    return text;
  }
};

// Every way a command makes the program exit 1: the log says it in the window's words, and
// stderr in exactly one line that names the command, what failed and what to do.
TEST_P(RunCommandsFails, Exits1WithTheLogsLineAndOneReasonOnStderrAndRunsNothingAfter) {
  const FaultCase& c = GetParam();
  File("img.bin", Image(10000));
  File("big.bin", Bytes(0x100001, 0xFF));
  GetParam().fault(boards.lpt1);
  std::vector<std::string> args = {"--simulate"};
  for (const std::string& word : c.args) args.push_back(Expand(word));
  args.push_back("read");
  args.push_back(Path("never.bin"));
  EXPECT_EQ(Run(args), cli::kExitFailed);
  const Lines lines = SplitLines(out.Text());
  ASSERT_GE(lines.size(), 2u);
  // Connect's early ends log no separator; every other failure ends with one.
  EXPECT_EQ(lines.back() == kSeparator ? lines.end()[-2] : lines.back(), Expand(c.failure_line));
  // The commands before it said what they did; the failing one says why, once.
  const std::string reason = Expand(c.reason);
  const std::string command = reason.substr(0, reason.find(':'));
  Lines said;
  for (const std::string& range : c.ranges)
    said.push_back("zelvok-jtag-cli: " + command + ": " + range);
  said.push_back("zelvok-jtag-cli: " + reason);
  EXPECT_EQ(ErrLinesFrom(command), said);
  EXPECT_FALSE(ReadFile(Path("never.bin")));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RunCommandsFails,
    ::testing::Values(
        FaultCase{"NoBoardOnTheCable",
                  [](sim::Board&) {},
                  {"--sim-fault", "stuck0", "connect"},
                  "CPU Yok , Cihazi yeniden acin            ",
                  "connect: no CPU on LPT1 (0x378): IDCODE 00000000 means TDO is stuck: the "
                  "cable is not connected, the board is not powered, or this is the wrong port "
                  "(--port)"},
        FaultCase{"TrapNotRunning",
                  [](sim::Board& b) { b.SetJtiptrReadFault(0); },
                  {"connect", "erase"},
                  "Init Fail JTiptr : 00000000",
                  "connect: the trap handler did not start (JTiptr 00000000, not between "
                  "80000101 and 800002FF): power-cycle the board, then connect again; check "
                  "that trap.bin belongs to this board"},
        FaultCase{"HaltNotConfirmed",
                  [](sim::Board& b) { b.SetCpuControlReadFault(0); },
                  {"connect", "erase"},
                  "Yok  CPU Kontrol, Cihazi yeniden acin            ",
                  "connect: the CPU did not confirm the halt (control word 00000000, not "
                  "80000000): power-cycle the board, then connect again; check that trap.bin "
                  "belongs to this board"},
        FaultCase{"EraseWithoutConnect",
                  [](sim::Board&) {},
                  {"erase"},
                  "Yok ",
                  "erase: Trap_Wptr 00000000 is no workspace a connect sets: the trap handler "
                  "is not running: put connect before erase on the same command line (once per "
                  "power cycle of the board)"},
        // A handler that hangs at its first command, waited for by status reads as any trap
        // handler is on the exact link (ours, on the default link, by its progress).
        FaultCase{"EraseNeverDone",
                  [](sim::Board& b) { b.SetFreezeOnCommand(true); },
                  {"--exact", "connect", "erase"},
                  "Yok ",
                  "erase: the trap handler did not confirm the erase of 7FF00000 within 1000 "
                  "status reads (last status 00000400): a slow chip needs a higher --poll-limit "
                  "than 1000, e.g. --poll-limit 10000; then connect and erase again"},
        FaultCase{"WriteNeverDone",
                  [](sim::Board& b) { b.SetFreezeOnCommand(true); },
                  {"--exact", "--no-verify", "connect", "write", "IMG"},
                  "Flash Adres Yazma Hatasi       7FF00000 ACK = 00000100",
                  "write: the trap handler did not confirm the piece at 7FF00000 within 1000 "
                  "status reads (last status 00000100): the flash holds part of the image; a "
                  "slow chip needs a higher --poll-limit than 1000, e.g. --poll-limit 10000, "
                  "then erase and write again"},
        // NOR programming only clears bits: on flash never erased, a look at the first piece
        // finds the bit the image needs set that the flash has cleared, before any program.
        FaultCase{"WriteOnFlashNeverErased",
                  [](sim::Board&) {},
                  {"connect", "write", "IMG"},
                  "Flash Silinmemis [7FF00001]",
                  "write: the flash at 7FF00001 is not erased (holds 39 where the image has 25): "
                  "put erase before write"},
        FaultCase{"VerifyOnTheFactoryFlash",
                  [](sim::Board&) {},
                  {"verify", "IMG"},
                  "Verify Fail [7FF00000] 9961 bytes differ",
                  "verify: the flash differs from the file from 7FF00000 on (9961 bytes "
                  "differ in 1 range; first at 7FF00000: flash 9B, image 00)",
                  {"7FF00000..7FF0270F: 9961 bytes differ, flash 9B.. where the file has 00.."}},
        FaultCase{"BlankCheckOnTheFactoryFlash",
                  [](sim::Board&) {},
                  {"blank-check"},
                  "Blank Fail [7FF00000]",
                  "blank-check: the flash is not erased: 1044479 bytes in 1 range read other "
                  "than FF, the first at 7FF00000; erase it first",
                  {"7FF00000..7FFFFFFF: 1044479 bytes differ, flash holds 9B.. where 0xFF was "
                   "expected"}},
        FaultCase{"ReadWithNoCpu",
                  [](sim::Board&) {},
                  {"--sim-fault", "stuck0", "read", "IMG.dump"},
                  "CPU Yok ",
                  "read: no CPU answers on LPT1 (0x378): check the cable, the board's power and "
                  "--port; after an earlier run broke off, power-cycle the board"},
        // Five bytes per block read: byte 50 is the command byte of the tenth flash block. The
        // reference link reads it once.
        FaultCase{"ReadThatLosesTheLink",
                  [](sim::Board& b) { b.DropAckAt(50); },
                  {"--exact", "read", "IMG.dump"},
                  "ADR Okunamadi[7FF00900]",
                  "read: the block read at 7FF00900 failed: the link dropped; the dump file was "
                  "not changed"},
        // Reply 0 is the CPU check's, reply 1 the look for our own handler's identity, then two
        // per block: the tenth block's reads, all 16 the loop may spend on it, each come back
        // with a bit wrong, and no two the same.
        FaultCase{"ReadOnALinkSoNoisyThatNoTwoReadsAgree",
                  [](sim::Board& b) {
                    for (std::uint32_t read = 0; read < 16; ++read)
                      b.CorruptReplyByte(20 + read, read / 8,
                                         static_cast<std::uint8_t>(1U << read % 8));
                  },
                  {"read", "IMG.dump"},
                  "ADR Okunamadi[7FF00900]",
                  "read: the link is noisy at 7FF00900, check the cable and its length; the "
                  "dump file was not changed"},
        FaultCase{"VerifyOnALinkSoNoisyThatNoTwoReadsAgree",
                  [](sim::Board& b) {
                    // After the CPU check's reply and the look's.
                    for (std::uint64_t read = 0; read < 3; ++read)
                      b.CorruptReplyByte(2 + read, 7, static_cast<std::uint8_t>(1U << read));
                  },
                  {"verify", "IMG"},
                  "ADR Okunamadi[7FF00000]",
                  "verify: the link is noisy at 7FF00000, check the cable and its length; then "
                  "run verify again"}),
    [](const auto& info) { return std::string(info.param.name); });

std::size_t ProgramCommands(const sim::Board& board) {
  return static_cast<std::size_t>(
      std::count_if(board.TrapCommands().begin(), board.TrapCommands().end(),
                    [](const sim::TrapCommandRecord& c) { return c.command == 0x100; }));
}

TEST_F(RunCommandsTest, AWriteIsReadBackAndOnlyAMatchExits0) {
  const std::string file = File("img.bin", Image(10000));
  EXPECT_EQ(Run({"--simulate", "connect", "erase", "write", file}), cli::kExitDone);
  const Lines lines = SplitLines(out.Text());
  const Lines tail(lines.end() - 7, lines.end());
  EXPECT_EQ(tail, (Lines{"Flash Yazildi  ", kSeparator, "Init JTAG", "CPU OK",
                         "Verify [7FF00000]:LEN[00002710]", "Verify OK", kSeparator}));
  const Lines said = ErrLinesFrom("write");
  ASSERT_EQ(said.size(), 1u) << err.Text();
  EXPECT_TRUE(cli_testing::IsResult(said[0], "write", "10000 bytes written and verified in"))
      << said[0];
  // The chip's size came with connect's report: no look below the window to warn of it again.
  const Lines all = ErrLines();
  EXPECT_NE(std::find(all.begin(), all.end(),
                      "zelvok-jtag-cli: connect: warning: the flash chip is 2 MB, larger than the "
                      "1 MB window of --size: erase, write and read cover 7FF00000..7FFFFFFF "
                      "only; use --size 2M for all of it"),
            all.end())
      << err.Text();
}

TEST_F(RunCommandsTest, NoVerifyLeavesTheReadBackOutAndTrustsThePieces) {
  const std::string file = File("img.bin", Image(10000));
  boards.lpt1.SetFlashImage({});  // erased, and no erase on the line
  EXPECT_EQ(Run({"--simulate", "--no-verify", "connect", "write", file}), cli::kExitDone);
  const Lines lines = SplitLines(out.Text());
  EXPECT_EQ(lines.end()[-2], "Flash Yazildi  ");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Init JTAG"), 2);  // connect, write: no more
}

struct SkipRunCase {
  const char* name;
  std::vector<std::string> options;
  Bytes image;
  std::size_t programs;  // program commands the trap is given
  const char* written;   // what the write's result line says, before its time
};

class RunCommandsSkips : public RunCommandsTest,
                         public ::testing::WithParamInterface<SkipRunCase> {};

TEST_P(RunCommandsSkips, ErasedPiecesAndSaysHowManyThenProvesTheWholeImage) {
  const SkipRunCase& c = GetParam();
  const std::string file = File("img.bin", c.image);
  // The whole chip's window: no word on its capacity.
  std::vector<std::string> args = {"--simulate", "--size", "2M"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.insert(args.end(), {"connect", "erase", "write", file});
  EXPECT_EQ(Run(args), cli::kExitDone) << err.Text();
  EXPECT_EQ(ProgramCommands(boards.lpt1), c.programs);
  EXPECT_EQ(SplitLines(out.Text()).end()[-2], "Verify OK");
  const Lines lines = ErrLinesFrom("write");
  ASSERT_EQ(lines.size(), 1u) << err.Text();
  EXPECT_TRUE(cli_testing::IsResult(lines[0], "write", c.written)) << lines[0];
}

Bytes HalfErased() {
  Bytes image = Image(4 * 4096);
  std::fill(image.begin() + 4096, image.begin() + 3 * 4096, 0xFF);
  return image;
}

Bytes OneErased() {
  Bytes image = Image(3 * 4096);
  std::fill(image.begin() + 4096, image.begin() + 2 * 4096, 0xFF);
  return image;
}

INSTANTIATE_TEST_SUITE_P(
    Images, RunCommandsSkips,
    ::testing::Values(
        SkipRunCase{"HalfErased",
                    {},
                    HalfErased(),
                    2,
                    "16384 bytes written (2 of 4 pieces all 0xFF, not sent) and "
                    "verified in"},
        SkipRunCase{"HalfErasedNoSkip",
                    {"--no-skip"},
                    HalfErased(),
                    4,
                    "16384 bytes written and verified in"},
        // No piece at all goes out; the read-back still proves the flash.
        SkipRunCase{"AllErased",
                    {},
                    Bytes(3 * 4096, 0xFF),
                    0,
                    "12288 bytes written (3 of 3 pieces all 0xFF, not sent) and "
                    "verified in"},
        // Exactly one: the note says so too.
        SkipRunCase{"OneErased",
                    {},
                    OneErased(),
                    2,
                    "12288 bytes written (1 of 3 pieces all 0xFF, not sent) and "
                    "verified in"},
        SkipRunCase{"NothingErased", {}, Image(4096), 1, "4096 bytes written and verified in"}),
    [](const auto& info) { return std::string(info.param.name); });

// The look before the first piece sees only where the first and the last piece to be sent
// begin; flash never erased between them shows in the read-back, where the pieces of 0xFF
// that were never sent are what an unerased flash gives away.
TEST_F(RunCommandsTest, SkippedPiecesOverFlashNeverErasedAreNamedInTheReason) {
  Bytes flash(0x200000, 0xFF);
  for (std::size_t i = 0x101000; i < 0x103000; ++i) flash[i] = 0x00;  // pieces 1 and 2 of 1 MB
  boards.lpt1.SetFlashImage(flash);
  const std::string file = File("img.bin", HalfErased());
  EXPECT_EQ(Run({"--simulate", "connect", "write", file}), cli::kExitFailed);
  // The range the read-back found, then the reason.
  ASSERT_EQ(ErrLinesFrom("write").size(), 2u) << err.Text();
  EXPECT_NE(ErrLinesFrom("write")[1].find("probably not erased; erase and write again (2 of 4 "
                                          "pieces were all 0xFF and not sent (--no-skip sends "
                                          "them))"),
            std::string::npos)
      << err.Text();
  EXPECT_EQ(ProgramCommands(boards.lpt1), 2u);
}

// Connect would halt the CPU and clear its RAM before it looked for the file: a trap image
// that cannot be had is found before the port is opened at all.
struct TrapImageCase {
  const char* name;
  const char* file;     // under the test's directory; "" for none made
  bool directory;       // make a directory of that name instead
  std::uint64_t size;   // of the file made
  const char* problem;  // what the reason says after the path; "" when nothing is found
};

class RunCommandsNeedsATrapImage : public RunCommandsTest,
                                   public ::testing::WithParamInterface<TrapImageCase> {};

TEST_P(RunCommandsNeedsATrapImage, BeforeTheBoardIsTouchedAndSaysEveryPlaceSearched) {
  const TrapImageCase& c = GetParam();
  const std::string found = Path("b/trap.bin");
  ASSERT_TRUE(std::filesystem::create_directory(Path("b")));
  if (c.directory) {
    ASSERT_TRUE(std::filesystem::create_directory(found));
  } else if (c.size > 0) {
    std::ofstream(found, std::ios::binary).put('x');
    std::filesystem::resize_file(found, c.size);
  }
  const std::vector<std::string> places = {Path("a/trap.bin"), found};
  files::TrapImageSource search;
  search.locate = [&](const std::string&) {
    return c.directory || c.size > 0 ? found : places.front();
  };
  search.places = [&](const std::string&) { return places; };
  // Something is there, as the search saw it.
  search.is_file = [](const std::string& path) { return std::filesystem::exists(path); };

  const cli::ParsedLine line = cli::ParseCommandLine({"connect", "erase"});
  cli::CliUserInterface ui(line.options, out.file(), err.file(), false);
  EXPECT_EQ(cli::RunCommands(line.options, sim::MakeSimDriverFactory(boards), ticks, ui, search),
            cli::kExitFailed);
  const std::string tried = c.directory || c.size > 0 ? found : places.front();
  // Found nowhere: what is wrong and what to do come first.
  const std::string what = c.problem[0] == '\0'
                               ? std::string(
                                     "no trap.bin found, and erase and write need it: "
                                     "the tool's own trap handler comes with it (the "
                                     "package installs it as "
                                     "/usr/share/zelvok-jtag/trap.bin; install the "
                                     "package again), or put a trap.bin of your own at ") +
                                     places[1] + " or beside the program, where it is found first"
                               : "cannot read " + tried + ": " + c.problem;
  EXPECT_EQ(ErrLines(), Lines{"zelvok-jtag-cli: connect: " + what + "; searched, in order: " +
                              places[0] + ", " + places[1] + "; the board was not touched"});
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(boards.lpt1.Counters().data_writes, 0u);
  EXPECT_EQ(boards.lpt1.Counters().status_reads, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Images, RunCommandsNeedsATrapImage,
    ::testing::Values(TrapImageCase{"Nowhere", "", false, 0, ""},
                      TrapImageCase{"ADirectory", "b/trap.bin", true, 0, "not a regular file"},
                      TrapImageCase{"LargerThanAMebibyte", "b/trap.bin", false, (1u << 20) + 1,
                                    "1048577 bytes, 1 MiB or more, which no trap handler is: it "
                                    "must fit into the board's RAM from the trap's load "
                                    "address on, with its mailbox after it"},
                      // Loaded, it would reach past any RAM only after 41 million accesses.
                      TrapImageCase{"AMebibyte", "b/trap.bin", false, 1u << 20,
                                    "1048576 bytes, 1 MiB or more, which no trap handler is: it "
                                    "must fit into the board's RAM from the trap's load "
                                    "address on, with its mailbox after it"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunCommandsTest, VerboseNamesTheTrapImageWithItsSizeThenTheWayToThePort) {
  const std::string own = File("own.img", Image(600));
  EXPECT_EQ(Run({"--simulate", "-v", "--trap", own, "connect"}), cli::kExitDone);
  EXPECT_EQ(ErrLines(),
            (Lines{"zelvok-jtag-cli: trap image " + own + ", 600 bytes",
                   "zelvok-jtag-cli: LPT1: simulated board on 0x378",
                   "zelvok-jtag-cli: connect: trap handler started (" + own +
                       ", 600 bytes): not Zelvok Jtag's own handler (no live identity)"}));
}

TEST_F(RunCommandsTest, AReadAskedToStopExitsWith128PlusTheSignalAndLeavesTheDumpAlone) {
  const std::string dump = File("dump.bin", Bytes{'o', 'l', 'd'});
  // The first ask comes before the board is touched, the second before the command; then one
  // before every block read: the CPU check and 18 blocks are read.
  stop.signal = [this] { return stop.asks > 20 ? SIGINT : 0; };
  EXPECT_EQ(Run({"--simulate", "read", dump, "read", Path("never.bin")}), 128 + SIGINT);
  EXPECT_EQ(ReadFile(dump), (Bytes{'o', 'l', 'd'}));
  EXPECT_FALSE(ReadFile(Path("never.bin")));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"dump.bin"});  // no temporary left
  if (files::SystemPathStyle() == files::PathStyle::kPosix) {
    // Unnamed until whole: nothing to remove if the program ends at once.
    EXPECT_TRUE(stop.held.empty());
  } else {
    // Every file has a name (Windows): held while the temporary exists, then let go.
    ASSERT_EQ(stop.held.size(), 2u);
    EXPECT_NE(stop.held.front().find(files::kTemporaryPrefix), std::string::npos);
    EXPECT_EQ(stop.held.back(), "");
  }
  EXPECT_EQ(SplitLines(out.Text()).back(), kSeparator);
  EXPECT_EQ(ErrLines(), Lines{"zelvok-jtag-cli: read: stopped by " + cli::SignalName(SIGINT) +
                              " at 7FF01200 (4608 bytes "
                              "read): the dump file was not changed"});
  EXPECT_EQ(boards.lpt1.State(), sim::TapState::kTestLogicReset);  // released as ever
}

TEST_F(RunCommandsTest, AStoppedWriteSaysWhatTheFlashHoldsAndTheNextRunProgramsTheBoard) {
  const Bytes image = Image(5 * 4096);
  const std::string file = File("img.bin", image);
  stop.signal = [this] { return ProgramCommands(boards.lpt1) == 2 ? SIGTERM : 0; };
  EXPECT_EQ(Run({"--simulate", "connect", "erase", "write", file}), 128 + SIGTERM);
  EXPECT_EQ(ProgramCommands(boards.lpt1), 2u);
  // Asked while the second piece was awaited: it stops there, between two status reads.
  EXPECT_EQ(ErrLinesFrom("write"),
            Lines{"zelvok-jtag-cli: write: stopped by " + cli::SignalName(SIGTERM) +
                  " while the trap handler programmed the piece at 7FF01000: the handler goes "
                  "on by itself and may still be programming it; a command run while it is "
                  "still at work says so and changes nothing; once it is done, the flash holds "
                  "part of the image: erase and write again"});
  EXPECT_EQ(boards.lpt1.State(), sim::TapState::kTestLogicReset);

  stop.signal = nullptr;
  out.Clear();
  err.Clear();
  EXPECT_EQ(Run({"--simulate", "connect", "erase", "write", file}), cli::kExitDone) << err.Text();
  EXPECT_EQ(FlashWindow(boards.lpt1, 0x7FF00000, static_cast<std::uint32_t>(image.size())), image);
  EXPECT_TRUE(boards.lpt1.Violations().empty());
}

// Asked once the second piece is done: the write stops before the third, and names the last
// byte it wrote, not the first it did not.
TEST_F(RunCommandsTest, AWriteStoppedBetweenPiecesNamesTheLastByteWritten) {
  const std::string file = File("img.bin", Image(5 * 4096));
  stop.signal = [this] {
    const bool second_done = ProgramCommands(boards.lpt1) == 2 &&
                             cli_testing::HostSawDone(boards.lpt1, boards.lpt1.LatchedTrapWptr());
    return second_done ? SIGTERM : 0;
  };
  EXPECT_EQ(Run({"--simulate", "connect", "erase", "write", file}), 128 + SIGTERM);
  EXPECT_EQ(ProgramCommands(boards.lpt1), 2u);
  EXPECT_EQ(ErrLinesFrom("write"),
            Lines{"zelvok-jtag-cli: write: stopped by " + cli::SignalName(SIGTERM) +
                  " after 7FF01FFF (8192 bytes written): the flash holds part of the image: "
                  "erase and write again"});
}

// A stop that comes as connect logs its last line: connect has done its work, and the erase
// after it must not start (it would send its command before its own first look).
TEST_F(RunCommandsTest, AStopBetweenTwoCommandsLetsTheNextOneNotStart) {
  stop.signal = [this] {
    return out.Text().find("Init OK :)\n" + std::string(kSeparator)) != std::string::npos ? SIGINT
                                                                                          : 0;
  };
  EXPECT_EQ(Run({"--simulate", "connect", "erase", "blank-check"}), 128 + SIGINT);
  // Connect's own identify command, and nothing after it.
  ASSERT_EQ(boards.lpt1.TrapCommands().size(), 1u);
  EXPECT_EQ(boards.lpt1.TrapCommands().front().command, board::TrapCmdIdentify);
  EXPECT_EQ(ErrLinesFrom("erase"),
            Lines{"zelvok-jtag-cli: erase: stopped by " + cli::SignalName(SIGINT) +
                  " before it started; it and the commands after it did not run"});
}

// The note speaks of the image connect loads: without a connect there is nothing to say.
TEST_F(RunCommandsTest, TheSimulationsTrapNoteOnlyWhenACommandLoadsTheTrap) {
  const std::string own = File("own.img", Image(600));
  EXPECT_EQ(Run({"--simulate", "--trap", own, "detect"}), cli::kExitDone);
  EXPECT_EQ(ErrLines(), Lines{"zelvok-jtag-cli: detect: IDCODE 10C01041, STi5512"});
}

TEST_F(RunCommandsTest, DetectNamesTheCpuLetsItGoAndExits0) {
  EXPECT_EQ(Run({"--simulate", "detect"}), cli::kExitDone);
  EXPECT_EQ(SplitLines(out.Text()),
            (Lines{"Init JTAG", "IDCODE : 10C01041", "CPU : STi5512", kSeparator}));
  EXPECT_EQ(err.Text(), "zelvok-jtag-cli: detect: IDCODE 10C01041, STi5512\n");
  EXPECT_TRUE(boards.lpt1.Commands().empty());
  EXPECT_FALSE(boards.lpt1.CpuHalted());
}

// The data sheets' typical erase takes seconds a block: far more than a hundred status reads of
// the exact link, which waits for any handler so. The default link waits for ours while it
// counts its blocks.
TEST_F(RunCommandsTest, APollLimitGivesASlowChipTheReadsItNeeds) {
  EXPECT_EQ(Run({"--simulate", "--exact", "--poll-limit", "100", "--sim-timing", "typical",
                 "connect", "erase"}),
            cli::kExitFailed);
  EXPECT_EQ(SplitLines(out.Text()).end()[-2], "Yok ");
  out.Clear();
  EXPECT_EQ(Run({"--simulate", "--exact", "--sim-timing", "typical", "--poll-limit", "1000000",
                 "connect", "erase"}),
            cli::kExitDone)
      << err.Text();
  EXPECT_EQ(SplitLines(out.Text()).end()[-2], "Silme Tamam   !!!");
  out.Clear();
  EXPECT_EQ(Run({"--simulate", "--sim-timing", "typical", "connect", "erase"}), cli::kExitDone)
      << err.Text();
  EXPECT_EQ(SplitLines(out.Text()).end()[-2], "Silme Tamam   !!!");
}

// A script that runs -q sees only failures: nothing of a success, one line for a failure.
TEST_F(RunCommandsTest, QuietSaysNothingOfASuccessAndOneLineOfAFailure) {
  const std::string file = File("img.bin", Image(5000));
  EXPECT_EQ(Run({"--simulate", "-q", "connect", "erase", "write", file, "read", Path("a.bin")}),
            cli::kExitDone);
  EXPECT_EQ(out.Text() + err.Text(), "");  // no log, no result, no note on the 2 MB chip

  // Connect succeeds and says nothing; another image over the flash nobody erased fails.
  const std::string other = File("other.bin", Bytes(4096, 0x5A));
  EXPECT_EQ(Run({"--simulate", "-q", "connect", "write", other}), cli::kExitFailed);
  ASSERT_EQ(ErrLines().size(), 1u) << err.Text();
  EXPECT_EQ(ErrLines()[0].rfind("zelvok-jtag-cli: write: the flash at 7FF", 0), 0u);
  EXPECT_EQ(out.Text(), "");
}

// Without --trap the simulation loads the project's own trap.bin, the one beside the program.
TEST_F(RunCommandsTest, VerboseNamesTheProjectsTrapBinBesideTheProgram) {
  EXPECT_EQ(Run({"--simulate", "-v", "connect"}), cli::kExitDone);
  ASSERT_FALSE(ErrLines().empty());
  EXPECT_EQ(ErrLines()[0], "zelvok-jtag-cli: trap image " +
                               testing_support::BuiltTrapBesideTheProgram() + ", " +
                               std::to_string(trap_layout::kImageSize) + " bytes");
}

TEST_F(RunCommandsTest, QuietLeavesTheLogOutButNotTheReason) {
  EXPECT_EQ(Run({"--simulate", "-q", "--sim-fault", "stuck0", "read", Path("a.bin")}),
            cli::kExitFailed);
  EXPECT_EQ(out.Text(), "");
  ASSERT_EQ(ErrLines().size(), 1u);
  EXPECT_EQ(ErrLines()[0].rfind("zelvok-jtag-cli: read: no CPU answers", 0), 0u);
}

TEST_F(RunCommandsTest, ReadDashPutsTheDumpOnTheOutputStreamAndNothingBesideIt) {
  const Descriptor output(Path("stdout.bin"), "wb");
  streams.output = output.fd();
  EXPECT_EQ(Run({"--simulate", "read", "-"}), cli::kExitDone);
  EXPECT_EQ(ReadFile(Path("stdout.bin")), FlashWindow(boards.lpt1, 0x7FF00000, 0x100000));
  EXPECT_EQ(SplitLines(out.Text()).end()[-2], "ADR Okundu");
}

TEST_F(RunCommandsTest, WriteAndVerifyDashTakeOneImageFromTheInputStream) {
  const Bytes image = Image(9000);
  File("stdin.bin", image);
  const Descriptor input(Path("stdin.bin"), "rb");
  streams.input = input.fd();
  EXPECT_EQ(Run({"--simulate", "connect", "erase", "write", "-", "verify", "-"}), cli::kExitDone)
      << err.Text();
  EXPECT_EQ(FlashWindow(boards.lpt1, 0x7FF00000, static_cast<std::uint32_t>(image.size())), image);
  const Lines lines = SplitLines(out.Text());
  // Both compare the whole image, the read-back and the verify: stdin was read once, for both.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Verify [7FF00000]:LEN[00002328]"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Verify OK"), 2);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "ADR Flasha Yaz [7FF00000] LEN[00002328] : Bekleyiniz!..."),
            lines.end());
}

TEST(RunCommandsMirror, WarnsWhenATwoMbReadFindsAOneMbChipTwice) {
  testing_support::ScratchDir dir("zelvok-cli-mirror");
  ASSERT_TRUE(dir.ok());
  sim::BoardConfig config;
  config.flash_layout = sim::FlashLayout::k1MbSeenTwice;
  sim::SimulatedPc pc(config);
  const cli::ParsedLine line =
      cli::ParseCommandLine({"--simulate", "--size", "2M", "read", dir.Path("dump.bin")});
  cli_testing::CapturedStream out, err;
  cli::CliUserInterface ui(line.options, out.file(), err.file(), false);
  jtag::TickSource& ticks = pc.Ticks();
  EXPECT_EQ(cli::RunCommands(line.options, pc.Drivers(), ticks, ui), cli::kExitDone);
  const Lines lines = SplitLines(err.Text());
  ASSERT_EQ(lines.size(), 2u) << err.Text();
  EXPECT_EQ(lines[1],
            "zelvok-jtag-cli: read: warning: the two halves of the 2 MB window are the same "
            "bytes: a 1 MB chip shows up twice (its address line A20 is not decoded); use "
            "--size 1M (the dump was written all the same)");
  EXPECT_TRUE(ReadFile(dir.Path("dump.bin")));
}

// A 2 MB window on a 1 MB chip: the handler refuses the erase, with bit 0 clear and its cause
// (7, the chip smaller than the window), and nothing is written.
// On the exact link, which never reads the handler's findings, the handler refuses it itself.
TEST(RunCommandsSmallerChip, TheHandlerRefusesTheEraseOfTheLargerWindow) {
  testing_support::ScratchDir dir("zelvok-cli-smaller");
  ASSERT_TRUE(dir.ok());
  sim::BoardConfig config;
  config.flash_layout = sim::FlashLayout::k1Mb;
  sim::SimulatedPc pc(config);
  const std::string image = dir.Path("two.bin");
  const Bytes bytes = Image(0x200000);
  std::ofstream(image, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  const cli::ParsedLine line = cli::ParseCommandLine(
      {"--simulate", "--exact", "--size", "2M", "connect", "erase", "write", image});
  cli_testing::CapturedStream out, err;
  cli::CliUserInterface ui(line.options, out.file(), err.file(), false);
  jtag::TickSource& ticks = pc.Ticks();
  EXPECT_EQ(cli::RunCommands(line.options, pc.Drivers(), ticks, ui,
                             cli::SimulatedTrapImage(line.options)),
            cli::kExitFailed);
  const std::string said = SplitLines(err.Text()).back();
  EXPECT_EQ(said.rfind("zelvok-jtag-cli: erase: ", 0), 0u) << said;
  EXPECT_NE(said.find("(last status FA070400)"), std::string::npos) << said;
  EXPECT_EQ(SplitLines(out.Text()).end()[-2], "Yok ");
  EXPECT_EQ(ProgramCommands(pc.boards.lpt1), 0u);
}

struct UnsureCase {
  const char* name;
  std::vector<std::string> commands;  // run after connect (and erase), on the same board
  std::uint64_t command_byte;         // the command word's first link byte in that run
  const char* reason;                 // after "zelvok-jtag-cli: "
};

class RunCommandsUnsure : public RunCommandsTest,
                          public ::testing::WithParamInterface<UnsureCase> {};

// The command word's acknowledge is lost and the board took a wrong bit of its value: the
// reads find neither the command nor the idle word, so nothing may be sent again.
TEST_P(RunCommandsUnsure, NamesThePieceOrTheEraseAndTheWordRead) {
  const UnsureCase& c = GetParam();
  File("img.bin", Image(4096));
  const bool write = c.commands.front() == "write";
  ASSERT_EQ(Run(write ? std::vector<std::string>{"--simulate", "connect", "erase"}
                      : std::vector<std::string>{"--simulate", "connect"}),
            cli::kExitDone);
  boards.lpt1.DropAckAt(c.command_byte);
  boards.lpt1.MisreceiveByteAt(c.command_byte + 5, 0x02);  // its value's low byte
  std::vector<std::string> args = {"--simulate"};
  for (const std::string& word : c.commands) args.push_back(word == "IMG" ? Path("img.bin") : word);
  err.Clear();
  EXPECT_EQ(Run(args), cli::kExitFailed);
  EXPECT_EQ(ErrLines(), Lines{std::string("zelvok-jtag-cli: ") + c.reason});
}

// A run's link bytes before the command word, five for each word read and nine for each word
// written: the CPU check (5); the look at our handler, its identity read once and then twice to
// believe it, its version and state twice each, its heartbeat twice (45); Trap_Wptr, read twice
// to believe it (2 * 5); the handler's findings, their state word and their whole span, each
// read twice (20); then for the
// write the look at the flash (5) and the piece's 17 block writes (4181); then the idle word and
// the parameters (9 each).
constexpr std::uint64_t kLookBytes = 45;
constexpr std::uint64_t kFindingsBytes = 20;

INSTANTIATE_TEST_SUITE_P(
    Commands, RunCommandsUnsure,
    ::testing::Values(
        UnsureCase{"Erase",
                   {"erase"},
                   5 + kLookBytes + 2 * 5 + kFindingsBytes + 2 * 9,
                   "erase: the erase command for 7FF00000 was not acknowledged, and its status "
                   "word reads 00000402, neither the command nor the idle word written before "
                   "it: whether the trap handler took it is not known; power-cycle the board, "
                   "then connect and erase again"},
        UnsureCase{"Write",
                   {"write", "IMG"},
                   5 + kLookBytes + 2 * 5 + kFindingsBytes + 5 + 4181 + 5 * 9,
                   "write: the program command for the piece at 7FF00000 was not acknowledged, "
                   "and its status word reads 00000102, neither the command nor the idle word "
                   "written before it: whether the trap handler took it is not known; the flash "
                   "holds part of the image: power-cycle the board, then connect, erase and "
                   "write again"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunCommandsTest, ATrapFileGivenOnTheLineIsLoadedAndNamedByItsPath) {
  // One that is missing is found so before the board is touched.
  const std::string missing = Path("handlers/trap.img");
  EXPECT_EQ(Run({"--simulate", "--trap", missing, "connect"}), cli::kExitFailed);
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(err.Text(), "zelvok-jtag-cli: connect: cannot read " + missing +
                            ": No such file or directory; the board was not touched\n");
  EXPECT_EQ(boards.lpt1.Counters().data_writes, 0u);

  // Any image of our own is loaded whole and the board starts the CPU on it.
  const Bytes own = Image(600);
  EXPECT_EQ(Run({"--simulate", "--trap", File("own.img", own), "connect"}), cli::kExitDone);
  EXPECT_EQ(boards.lpt1.TrapStarts(), 1u);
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

// LPT1 where the kernel lists it elsewhere than 0x378 (a PCI card, or ports numbered in
// another order): the board behind it is the simulated one.
class MovedLpt1 final : public port::PortDriver {
 public:
  MovedLpt1(sim::Board& board, std::uint16_t real_base)
      : inner_(board, port::kLpt1Base), real_base_(real_base) {}
  bool Open(std::uint16_t first, std::uint16_t second, std::string& why) override {
    return inner_.Open(first, second, why);
  }
  bool Close() override { return inner_.Close(); }
  void Out(std::uint16_t port, std::uint8_t value) override { inner_.Out(port, value); }
  std::uint8_t In(std::uint16_t port) override { return inner_.In(port); }
  std::optional<std::uint16_t> RealBase() const override { return real_base_; }

 private:
  sim::SimPortDriver inner_;
  std::uint16_t real_base_;
};

TEST_F(RunCommandsTest, AReasonNamesTheRegistersReallyDrivenNotTheUsualOnes) {
  boards.lpt1.SetTdoFault(sim::TdoFault::kStuckHigh);
  const cli::ParsedLine line = cli::ParseCommandLine({"detect"});
  cli::CliUserInterface ui(line.options, out.file(), err.file(), false);
  const auto drivers = [this] {
    std::vector<std::unique_ptr<port::PortDriver>> list;
    list.push_back(std::make_unique<MovedLpt1>(boards.lpt1, 0xE800));
    return list;
  };
  EXPECT_EQ(cli::RunCommands(line.options, drivers, ticks, ui), cli::kExitFailed);
  EXPECT_EQ(ErrLines(), Lines{"zelvok-jtag-cli: detect: no CPU on LPT1 (0xE800): IDCODE FFFFFFFF "
                              "means TDO is stuck: the cable is not connected, the board is not "
                              "powered, or this is the wrong port (--port)"});
}

// A claim that waits for another program's port is broken off by the stop signal: the run ends
// as a stop, 128 + n, with the port layer's reason and nothing sent to any port.
TEST_F(RunCommandsTest, AStopWhileThePortIsAwaitedExitsWith128PlusTheSignal) {
  struct Case {
    const char* name;
    int signal;  // 0: none came, the port was simply held
    int status;
  };
  for (const Case& c : {Case{"SIGINT", SIGINT, cli::kSignalExitBase + SIGINT},
                        Case{"SIGTERM", SIGTERM, cli::kSignalExitBase + SIGTERM},
                        Case{"NoSignal", 0, cli::kExitFailed}}) {
    SCOPED_TRACE(c.name);
    cli_testing::CapturedStream run_err;
    int tries = 0;
    // The signal comes while the port is awaited: once the open was tried.
    stop.signal = [&c, &tries] { return tries > 0 ? c.signal : 0; };
    const cli::ParsedLine line = cli::ParseCommandLine({"read", Path("a.bin")});
    cli::CliUserInterface ui(line.options, out.file(), run_err.file(), false,
                             cli::CliUserInterface::SteadySeconds, stop);
    const auto drivers = [&tries] {
      std::vector<std::unique_ptr<port::PortDriver>> list;
      list.push_back(std::make_unique<UnavailableLpt1>(tries, /*held=*/true));
      return list;
    };
    EXPECT_EQ(cli::RunCommands(line.options, drivers, ticks, ui), c.status);
    EXPECT_EQ(tries, 1);
    Lines expected = {"zelvok-jtag-cli: /dev/parport0: Device or resource busy",
                      "zelvok-jtag-cli: parelel port tanimlanamadi kontrol et"};
    // Held, and not stopped: where to go from here.
    if (c.signal == 0)
      expected.push_back(
          "zelvok-jtag-cli: no way to LPT1 worked (the reasons above say why); "
          "--simulate tries the tool without hardware");
    EXPECT_EQ(SplitLines(run_err.Text()), expected);
    EXPECT_FALSE(ReadFile(Path("a.bin")));
  }
}

}  // namespace
