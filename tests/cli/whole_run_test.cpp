// A run as a whole cannot hurt the board: every input is checked before the port is opened, a
// write the flash cannot take is refused before its first piece, a stop is taken wherever the
// program waits and is never swallowed, and a capacity that does not fit is said.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "board/trap_interface.h"
#include "jtag/hex8.h"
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

constexpr std::uint32_t kBase1Mb = 0x7FF00000;

bool Has(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::size_t ProgramCommands(const sim::Board& board) {
  return static_cast<std::size_t>(
      std::count_if(board.TrapCommands().begin(), board.TrapCommands().end(),
                    [](const sim::TrapCommandRecord& c) { return c.command == 0x100; }));
}

// --- Every input before the board ---

struct RefusalCase {
  const char* name;
  // Placeholders: D the test's directory. The refusal's words after "zelvok-jtag-cli: ".
  std::vector<std::string> args;
  const char* reason;
  const char* stdin_content = nullptr;  // for "-": what standard input holds
  bool stdin_closed = false;
  bool stdout_closed = false;
};

class RunRefuses : public RunCommandsTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  void TearDown() override {
    if (terminal_ >= 0) ::close(terminal_);
  }
  // D/ the test's directory; PTY a terminal's device, made when a case names one.
  std::string Expand(std::string text) {
    const std::string path = dir.path().string();
    for (std::size_t at = 0; (at = text.find("D/", at)) != std::string::npos; at += path.size())
      text.replace(at, 1, path);
    if (const std::size_t at = text.find("PTY"); at != std::string::npos)
      text.replace(at, 3, Terminal());
    return text;
  }

 private:
  std::string Terminal() {
    if (terminal_ < 0) {
      terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(terminal_, 0);
      EXPECT_EQ(::grantpt(terminal_), 0);
      EXPECT_EQ(::unlockpt(terminal_), 0);
    }
    return ::ptsname(terminal_);
  }
  int terminal_ = -1;
};

// The commands before the bad file would have halted the CPU and erased the chip: none of
// them runs, no port access is made, and one line names the file.
TEST_P(RunRefuses, AnInputBeforeAnyPortAccessWithOneLineNamingIt) {
  const RefusalCase& c = GetParam();
  File("img.bin", Image(10000));
  File("empty.bin", {});
  File("big.bin", Bytes(0x100001, 0x5A));
  File("trap-1mib.bin", Bytes(0x100000, 0));
  // Another program writes it, and says so with its lock.
  const Descriptor writer(File("locked.bin", Image(10000)), "rb");
  ASSERT_EQ(::flock(static_cast<int>(writer.fd()), LOCK_EX), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(Path("a-directory").c_str(), 0700), 0);
  File("stdin.bin", c.stdin_content
                        ? Bytes(c.stdin_content, c.stdin_content + std::strlen(c.stdin_content))
                        : Bytes(0x100000 + 4096, 0x5A));
  const Descriptor input(Path("stdin.bin"), "rb");
  streams.input = input.fd();
  streams.input_closed = c.stdin_closed;
  streams.output_closed = c.stdout_closed;

  std::vector<std::string> args = {"--simulate"};
  for (const std::string& word : c.args) args.push_back(Expand(word));
  EXPECT_EQ(Run(args), cli::kExitFailed);
  EXPECT_EQ(ErrLines(),
            Lines{"zelvok-jtag-cli: " + Expand(c.reason) + "; the board was not touched"});
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(PortAccesses(), 0u);
  EXPECT_EQ(boards.lpt2.Counters().data_writes, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RunRefuses,
    ::testing::Values(
        RefusalCase{"AMissingImage",
                    {"connect", "erase", "write", "D/nosuch.bin"},
                    "write: cannot read D/nosuch.bin: No such file or directory"},
        RefusalCase{"AnImageLongerThanTheWindow",
                    {"connect", "erase", "write", "D/big.bin"},
                    "write: D/big.bin holds 1048577 bytes, more than the 1048576-byte flash "
                    "window (--size)"},
        RefusalCase{"AFifoForAnImage",
                    {"connect", "erase", "write", "D/fifo"},
                    "write: cannot read D/fifo: not a regular file"},
        RefusalCase{"AnEmptyImage",
                    {"connect", "erase", "write", "D/empty.bin"},
                    "write: D/empty.bin: empty: nothing to write"},
        RefusalCase{"AnEmptyImageToCompare",
                    {"verify", "D/empty.bin"},
                    "verify: D/empty.bin: empty: nothing to compare"},
        RefusalCase{"AnEmptyStandardInput",
                    {"connect", "erase", "write", "-"},
                    "write: standard input: empty: nothing to write",
                    ""},
        RefusalCase{"AStandardInputLongerThanTheWindow",
                    {"connect", "erase", "write", "-"},
                    "write: standard input holds more than the 1048576-byte flash window "
                    "(--size)"},
        RefusalCase{"AClosedStandardInput",
                    {"connect", "erase", "write", "-"},
                    "write: standard input is closed",
                    "image",
                    true},
        RefusalCase{"AClosedStandardOutput",
                    {"read", "-"},
                    "read: standard output is closed",
                    nullptr,
                    false,
                    true},
        RefusalCase{"ADumpWhereNoDirectoryIs",
                    {"connect", "erase", "write", "D/img.bin", "read", "D/no-dir/out.bin"},
                    "read: cannot write D/no-dir/out.bin: No such file or directory"},
        RefusalCase{"ADumpOntoADirectory",
                    {"read", "D/a-directory"},
                    "read: cannot write D/a-directory: not a regular file, character device or "
                    "pipe"},
        RefusalCase{"ADumpIntoAPipeNoOneReads",
                    {"read", "D/fifo"},
                    "read: cannot write D/fifo: no program reads from this pipe"},
        RefusalCase{"ALockedImage",
                    {"connect", "erase", "write", "D/locked.bin"},
                    "write: cannot read D/locked.bin: locked by another program"},
        // Only what a read on the line makes is taken on trust; any other file is checked.
        RefusalCase{"AMissingImageNoReadMakes",
                    {"read", "D/dump.bin", "verify", "D/nosuch.bin"},
                    "verify: cannot read D/nosuch.bin: No such file or directory"},
        RefusalCase{"ALongImageNoReadReplaces",
                    {"read", "D/dump.bin", "connect", "erase", "write", "D/big.bin"},
                    "write: D/big.bin holds 1048577 bytes, more than the 1048576-byte flash "
                    "window (--size)"},
        RefusalCase{"ATerminalForADump",
                    {"detect", "connect", "read", "PTY"},
                    "read: cannot write PTY: it is a terminal: redirect it to a file or a pipe"},
        RefusalCase{"AFileOfProcfs",
                    {"detect", "read", "/proc/version"},
                    "read: cannot write /proc/version: it is a file of procfs, the kernel's own "
                    "files: a dump cannot be kept there"},
        RefusalCase{"AKernelSettingOfProcfs",
                    {"read", "/proc/sys/kernel/hostname"},
                    "read: cannot write /proc/sys/kernel/hostname: it is a file of procfs, the "
                    "kernel's own files: a dump cannot be kept there"},
        RefusalCase{"ANewFileInSysfs",
                    {"read", "/sys/kernel/dump.bin"},
                    "read: cannot write /sys/kernel/dump.bin: its directory lies in sysfs, the "
                    "kernel's own files: a dump cannot be kept there"},
        RefusalCase{"ATrapImageOf1Mib",
                    {"--trap", "D/trap-1mib.bin", "detect", "connect"},
                    "connect: cannot read D/trap-1mib.bin: 1048576 bytes, 1 MiB or more, which "
                    "no trap handler is: it must fit into the board's RAM from the trap's load "
                    "address on, with its mailbox after it"},
        RefusalCase{"AnEmptyTrapImage",
                    {"--trap", "D/empty.bin", "connect"},
                    "connect: the trap image D/empty.bin is empty: it is no trap handler"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the checks must let through: an image of exactly the window (the restore of a dump), and
// a file that a read earlier on the line makes, whatever the disk holds under its name now.
struct TakenCase {
  const char* name;
  std::vector<std::string> args;  // D/ the test's directory
  bool window_on_stdin = false;   // standard input holds the board's 1 MB window
};

class RunTakes : public RunCommandsTest, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(RunTakes, WhatTheLineCanRunAndRunsIt) {
  const TakenCase& c = GetParam();
  const Bytes window = FlashWindow(boards.lpt1, kBase1Mb, 0x100000);
  File("window.bin", window);
  File("big.bin", Bytes(0x100001, 0x5A));
  const Descriptor input(Path("window.bin"), "rb");
  if (c.window_on_stdin) streams.input = input.fd();
  std::vector<std::string> args = {"--simulate"};
  for (std::string word : c.args) {
    if (word.rfind("D/", 0) == 0) word = Path(word.substr(2).c_str());
    args.push_back(word);
  }
  EXPECT_EQ(Run(args), cli::kExitDone) << err.Text();
  for (const std::string& word : args) {
    if (word.rfind(dir.path().string(), 0) == 0) {
      EXPECT_EQ(ReadFile(word), window) << word;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RunTakes,
    ::testing::Values(TakenCase{"AnImageOfExactlyTheWindow", {"verify", "D/window.bin"}},
                      TakenCase{"StandardInputOfExactlyTheWindow", {"verify", "-"}, true},
                      TakenCase{"ADumpTheLineMakesBeforeItIsChecked",
                                {"read", "D/new.bin", "verify", "D/new.bin"}},
                      TakenCase{"AnOldFileLongerThanTheWindowThatTheReadReplaces",
                                {"read", "D/big.bin", "verify", "D/big.bin"}},
                      TakenCase{"ADumpTheLineMakesUnderAnotherName",
                                {"read", "D/new.bin", "verify", "D/./new.bin"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunCommandsTest, AReadOntoAPipeOpensItOnceBeforeTheBoardAndKeepsItForTheDump) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string pipe = "/proc/self/fd/" + std::to_string(ends[1]);
  // A pipe holds 64 KiB: the reader drains it as the read goes, and sees the end at its end.
  Bytes seen;
  std::thread reader([&] {
    std::uint8_t chunk[65536];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;)
      seen.insert(seen.end(), chunk, chunk + n);
  });
  // Asked first once the inputs are checked: from then on the program's own descriptor is the
  // only writer, and the pipe's name is gone, so it must have opened it already.
  bool closed = false;
  stop.signal = [&] {
    if (!closed) ::close(ends[1]);
    closed = true;
    return 0;
  };
  const int status = Run({"--simulate", "--size", "2M", "read", pipe});
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(status, cli::kExitDone) << err.Text();
  EXPECT_EQ(seen, FlashWindow(boards.lpt1, 0x7FE00000, 0x200000));
}

// --- A write the flash cannot take ---

struct EraseCheckCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> commands;  // before "write IMG"
  bool flash_holds_image;             // the board's flash holds the image already
  int status;
  std::size_t programs;  // program commands the trap got
  bool looked;           // the flash was read where the first piece begins first
};

class RunWritesOnlyWhatTheFlashTakes : public RunCommandsTest,
                                       public ::testing::WithParamInterface<EraseCheckCase> {};

TEST_P(RunWritesOnlyWhatTheFlashTakes, LookingFirstUnlessAnEraseOrNoVerifySaySo) {
  const EraseCheckCase& c = GetParam();
  const Bytes image = Image(3 * 4096);
  const std::string file = File("img.bin", image);
  if (c.flash_holds_image) {
    Bytes flash = FlashWindow(boards.lpt1, boards.lpt1.FlashBase(), boards.lpt1.FlashSize());
    std::copy(image.begin(), image.end(), flash.begin() + 0x100000);
    boards.lpt1.SetFlashImage(flash);
  }
  std::vector<std::string> args = {"--simulate"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.insert(args.end(), c.commands.begin(), c.commands.end());
  args.insert(args.end(), {"write", file});
  EXPECT_EQ(Run(args), c.status) << err.Text();
  EXPECT_EQ(ProgramCommands(boards.lpt1), c.programs);
  // Reads of the flash where the write begins, before the first piece was staged in the
  // mailbox's buffer.
  constexpr std::uint32_t kStagingBuffer = testing_support::kBuiltTrapWptr + 28;
  std::size_t looks = 0;
  for (const sim::DecodedCommand& command : boards.lpt1.Commands()) {
    if (command.kind == sim::CommandKind::kBlockWrite && command.address == kStagingBuffer) break;
    looks += command.kind == sim::CommandKind::kBlockRead && command.address == kBase1Mb;
  }
  EXPECT_EQ(looks > 0, c.looked);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RunWritesOnlyWhatTheFlashTakes,
    ::testing::Values(
        // Never erased: refused before any piece, and nothing is read back.
        EraseCheckCase{"NeverErased", {}, {"connect"}, false, cli::kExitFailed, 0, true},
        // An erase on the same line made sure of it: no look.
        EraseCheckCase{"AfterAnErase", {}, {"connect", "erase"}, false, cli::kExitDone, 3, false},
        // The reference write alone: no look before, no read-back after; the handler finds
        // the first word not taken on the flash nobody erased.
        EraseCheckCase{"NoVerify", {"--no-verify"}, {"connect"}, false, cli::kExitFailed, 1, false},
        // Programming the same bytes again changes no bit: it passes and verifies.
        EraseCheckCase{"TheSameImageAgain", {}, {"connect"}, true, cli::kExitDone, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An erase spares only the write right after it the look: the one after that goes over the
// first image, which has cleared bits the second needs set.
TEST_F(RunCommandsTest, ASecondWriteAfterAnEraseLooksFirstAndIsRefused) {
  const Bytes first = Image(2 * 4096);
  Bytes second = first;
  for (std::uint8_t& b : second) b = static_cast<std::uint8_t>(~b);
  const std::string a = File("a.bin", first);
  const std::string b = File("b.bin", second);
  EXPECT_EQ(Run({"--simulate", "connect", "erase", "write", a, "write", b}), cli::kExitFailed);
  const Lines log = SplitLines(out.Text());
  EXPECT_TRUE(Has(log, "Verify OK"));
  EXPECT_EQ(log.end()[-2], "Flash Silinmemis [" + jtag::Hex8(kBase1Mb) + "]");
  EXPECT_EQ(log.back(), cli_testing::kSeparator);
  EXPECT_EQ(ProgramCommands(boards.lpt1), 2u) << "only the first image's pieces";
  EXPECT_EQ(FlashWindow(boards.lpt1, kBase1Mb, 2 * 4096), first);
  EXPECT_NE(ErrLines().back().find("put erase before write"), std::string::npos) << err.Text();
}

TEST_F(RunCommandsTest, AWriteWhoseLastPieceFallsOnFlashNotErasedIsRefusedBeforeTheFirst) {
  Bytes flash(0x200000, 0xFF);
  flash[0x102000 + 10] = 0x00;  // the last of three pieces in the 1 MB window
  boards.lpt1.SetFlashImage(flash);
  const std::string file = File("img.bin", Image(3 * 4096));
  EXPECT_EQ(Run({"--simulate", "connect", "write", file}), cli::kExitFailed);
  EXPECT_EQ(ErrLinesFrom("write"),
            Lines{"zelvok-jtag-cli: write: the flash at 7FF0200A is not erased (holds "
                  "00 where the image has " +
                  jtag::Hex8(Image(3 * 4096)[0x200A]).substr(6) + "): put erase before write"});
  EXPECT_TRUE(Has(SplitLines(out.Text()), "Flash Silinmemis [7FF0200A]"));
  EXPECT_EQ(ProgramCommands(boards.lpt1), 0u);
}

// --- What a write that failed half-way says of the flash ---

struct HalfWayCase {
  const char* name;
  std::size_t at_piece;       // the fault goes in when this many pieces were commanded
  bool staging;               // the link drops in the next staging; else the image shrinks under it
  const char* reason;         // IMG for the image's path
  bool first_erased = false;  // the image's first piece is all 0xFF: it is never sent
};

class RunTellsHowFarAWriteCame : public RunCommandsTest,
                                 public ::testing::WithParamInterface<HalfWayCase> {};

TEST_P(RunTellsHowFarAWriteCame, InTheReasonOfItsFailure) {
  const HalfWayCase& c = GetParam();
  Bytes image = Image(3 * 4096);
  if (c.first_erased) std::fill(image.begin(), image.begin() + 4096, 0xFF);
  const std::string file = File("img.bin", image);
  // Before the first piece: its first ask. Before a later one: the host has just read the
  // piece before it done.
  const auto before_piece = [this, &c] {
    return c.at_piece == 0 ||
           cli_testing::HostSawDone(boards.lpt1, testing_support::kBuiltTrapWptr);
  };
  bool done = false;
  // Asked before each piece and each status read: the fault goes in once, before its piece.
  stop.signal = [&] {
    const bool writing = out.Text().find("ADR Flasha Yaz [") != std::string::npos;
    if (!done && writing && ProgramCommands(boards.lpt1) == c.at_piece && before_piece()) {
      done = true;
      if (c.staging) {
        // The cable comes off: a lost acknowledge alone would only have the block sent again.
        boards.lpt1.SetTdoFault(sim::TdoFault::kStuckLow);
      } else {
        EXPECT_EQ(::truncate(file.c_str(), static_cast<off_t>(c.at_piece * 4096)), 0);
      }
    }
    return 0;
  };
  EXPECT_EQ(Run({"--simulate", "connect", "erase", "write", file}), cli::kExitFailed);
  std::string reason = c.reason;
  if (const std::size_t at = reason.find("IMG"); at != std::string::npos)
    reason.replace(at, 3, file);
  EXPECT_EQ(ErrLinesFrom("write"), Lines{"zelvok-jtag-cli: write: " + reason});
  EXPECT_EQ(ProgramCommands(boards.lpt1), c.at_piece);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, RunTellsHowFarAWriteCame,
    ::testing::Values(
        HalfWayCase{"StagingOfTheFirst", 0, true,
                    "staging the piece at 7FF00000 in target RAM failed: the link dropped; the "
                    "flash was not changed"},
        HalfWayCase{"StagingOfTheSecond", 1, true,
                    "staging the piece at 7FF01000 in target RAM failed: the link dropped; the "
                    "flash holds part of the image: erase and write again"},
        HalfWayCase{"ReadingTheFirst", 0, false,
                    "cannot read IMG: it delivered fewer bytes than its length; nothing was "
                    "written"},
        HalfWayCase{"ReadingTheSecond", 1, false,
                    "cannot read IMG: it delivered fewer bytes than its length; the flash holds "
                    "part of the image: erase and write again"},
        // A piece left out changes no bit: the one after it is the first that could.
        HalfWayCase{"StagingAfterAPieceLeftOut", 0, true,
                    "staging the piece at 7FF01000 in target RAM failed: the link dropped; the "
                    "flash was not changed",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A stop is one stop, taken wherever the program waits ---

struct ConnectStopCase {
  const char* name;
  const char* after_line;  // the stop is asked from this log line on
  const char* reason;      // after "connect: stopped by SIGHUP "
};

class RunStopsConnect : public RunCommandsTest,
                        public ::testing::WithParamInterface<ConnectStopCase> {};

TEST_P(RunStopsConnect, AtTheNextMemoryCommandAndSaysWhatTheCpuIsLeftIn) {
  const ConnectStopCase& c = GetParam();
  stop.signal = [this, &c] {
    return out.Text().find(c.after_line) != std::string::npos ? SIGHUP : 0;
  };
  EXPECT_EQ(Run({"--simulate", "connect", "erase"}), 128 + SIGHUP);
  EXPECT_EQ(ErrLines(),
            Lines{std::string("zelvok-jtag-cli: connect: stopped by SIGHUP ") + c.reason});
  const Lines lines = SplitLines(out.Text());
  EXPECT_EQ(lines.back(), c.after_line);  // nothing more of connect, and no erase
  EXPECT_FALSE(Has(lines, "Init OK :)"));
  EXPECT_TRUE(boards.lpt1.TrapCommands().empty());
  EXPECT_EQ(boards.lpt1.State(), sim::TapState::kTestLogicReset);  // released in any case
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RunStopsConnect,
    ::testing::Values(
        ConnectStopCase{"WhileClearing", "Clear Trap : Bekleyiniz!...",
                        "before the trap handler was started: the CPU was let go; run connect "
                        "again"},
        ConnectStopCase{"WhileLoading", "Load Trap -> Ram : Bekleyiniz!...",
                        "before the trap handler was started: the CPU was let go; run connect "
                        "again"},
        ConnectStopCase{"WhileSettingThePointers", "Init Trap : Bekleyiniz!...",
                        "before the trap handler was started: the CPU was let go; run connect "
                        "again"},
        ConnectStopCase{"WhileRestarting", "Start Trap  : Bekleyiniz!...",
                        "while connect restarted the CPU into the trap handler: power-cycle the "
                        "board, then connect again"},
        ConnectStopCase{"BeforeTheCheck", "Load EMI : Bekleyiniz!...",
                        "while connect restarted the CPU into the trap handler: power-cycle the "
                        "board, then connect again"}),
    [](const auto& info) { return std::string(info.param.name); });

// A hung trap and a generous poll limit: one stop still ends the wait at the next status read.
// The exact link's wait, for any handler (ours on the default link: our_handler_run_test.cpp).
TEST_F(RunCommandsTest, AStopDuringTheErasesWaitEndsItAndSaysTheEraseMayStillRun) {
  boards.lpt1.SetFreezeOnCommand(true);
  stop.signal = [this] { return out.Text().find("ADRyi Sil[") != std::string::npos ? SIGTERM : 0; };
  EXPECT_EQ(Run({"--simulate", "--exact", "--poll-limit", "1000000", "connect", "erase",
                 "blank-check"}),
            128 + SIGTERM);
  EXPECT_EQ(ErrLinesFrom("erase"),
            Lines{"zelvok-jtag-cli: erase: stopped by SIGTERM while the trap handler "
                  "erased 7FF00000: the erase was commanded and may still be running: "
                  "wait, then connect and blank-check"});
  const Lines lines = SplitLines(out.Text());
  EXPECT_EQ(lines.end()[-2], "ADRyi Sil[7FF00000] : Bekleyiniz!...");  // no "Yok " for a stop
  EXPECT_EQ(lines.back(), cli_testing::kSeparator);
  // Every status read asked first; the first ask after the command went out said stop.
  EXPECT_LT(std::count_if(boards.lpt1.Commands().begin(), boards.lpt1.Commands().end(),
                          [](const sim::DecodedCommand& d) {
                            return d.kind == sim::CommandKind::kBlockRead &&
                                   d.address >= 0x80000000;
                          }),
            10);
}

// A stop that comes as the last command ends is still the run's: it never exits 0.
TEST_F(RunCommandsTest, AStopAsTheLastCommandFinishesEndsTheRunWith128PlusTheSignal) {
  stop.signal = [this] { return out.Text().find("Verify OK") != std::string::npos ? SIGINT : 0; };
  const std::string file = File("img.bin", Image(5000));
  EXPECT_EQ(Run({"--simulate", "--size", "2M", "connect", "erase", "write", file}), 128 + SIGINT);
  const Lines lines = ErrLinesFrom("write");
  ASSERT_EQ(lines.size(), 2u) << err.Text();
  EXPECT_TRUE(cli_testing::IsResult(lines[0], "write", "5000 bytes written and verified in"));
  EXPECT_EQ(lines[1],
            "zelvok-jtag-cli: write: SIGINT came as it finished: it ran to its end, and "
            "the run stopped there");
  EXPECT_EQ(FlashWindow(boards.lpt1, 0x7FE00000, 5000), Image(5000));
}

// --- Descriptors ---

// A pipe hands over at most its buffer (64 KiB) per read: the image must be read to its end.
TEST_F(RunCommandsTest, AnImagePipedInLargerThanAPipesBufferIsWrittenWhole) {
  const Bytes image = Image(200 * 1024);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < image.size();) {
      const ssize_t n = ::write(ends[1], image.data() + at, image.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(ends[1]);
  });
  streams.input = ends[0];
  // A program that stops reading early must fail the test, not leave the writer blocked.
  const auto old = std::signal(SIGPIPE, SIG_IGN);
  const int status = Run({"--simulate", "connect", "erase", "write", "-", "verify", "-"});
  ::close(ends[0]);
  writer.join();
  std::signal(SIGPIPE, old);
  EXPECT_EQ(status, cli::kExitDone) << err.Text();
  EXPECT_EQ(FlashWindow(boards.lpt1, 0x7FF00000, static_cast<std::uint32_t>(image.size())), image);
  const Lines lines = SplitLines(out.Text());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Verify [7FF00000]:LEN[00032000]"), 2);
}

TEST_F(RunCommandsTest, ADumpIntoAPipeWhoseReaderWentAwayFailsTheReadAndLetsTheBoardGo) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  streams.output = ends[1];
  // As the program does: a write to it is then an error, not the end of the program.
  const auto old = std::signal(SIGPIPE, SIG_IGN);
  const int status = Run({"--simulate", "read", "-"});
  std::signal(SIGPIPE, old);
  ::close(ends[1]);
  EXPECT_EQ(status, cli::kExitFailed);
  EXPECT_EQ(ErrLines(), Lines{"zelvok-jtag-cli: read: cannot write the dump to standard output: "
                              "Broken pipe"});
  EXPECT_EQ(boards.lpt1.State(), sim::TapState::kTestLogicReset);
}

// --- A dump into a stream goes out as it is proved ---

// The blocks of the board's flash read for the dump (every one twice on the checked link).
std::size_t FlashBlockReads(const sim::Board& board) {
  return static_cast<std::size_t>(std::count_if(
      board.Commands().begin(), board.Commands().end(), [](const sim::DecodedCommand& d) {
        return d.kind == sim::CommandKind::kBlockRead && d.address >= 0x7FE00000 &&
               d.address < 0x80000000;
      }));
}

// `read - | head -c 100`: the reader takes a hundred bytes of the first block and goes; the read
// ends at the next block instead of reading the whole window for nobody.
TEST_F(RunCommandsTest, ADumpIntoAPipeWhoseReaderGoesAwayEndsAtTheNextBlock) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // A dump held back until the end would fill the pipe and fail the test, not hang it.
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  streams.output = ends[1];
  Bytes taken(100);
  // Asked before every block: the reader acts as soon as the first block is in the pipe.
  stop.signal = [&] {
    int waiting = 0;
    if (ends[0] >= 0 && ::ioctl(ends[0], FIONREAD, &waiting) == 0 && waiting > 0) {
      EXPECT_EQ(::read(ends[0], taken.data(), taken.size()), 100);
      ::close(ends[0]);
      ends[0] = -1;
    }
    return 0;
  };
  const auto old = std::signal(SIGPIPE, SIG_IGN);
  const int status = Run({"--simulate", "--size", "2M", "read", "-"});
  std::signal(SIGPIPE, old);
  ::close(ends[1]);
  EXPECT_EQ(status, cli::kExitFailed);
  EXPECT_EQ(ErrLines(), Lines{"zelvok-jtag-cli: read: cannot write the dump to standard output: "
                              "Broken pipe; standard output received a partial dump (its first 256 "
                              "bytes): do not use it"});
  EXPECT_EQ(taken, FlashWindow(boards.lpt1, 0x7FE00000, 100));
  EXPECT_EQ(FlashBlockReads(boards.lpt1), 2u * 2u);
  EXPECT_EQ(boards.lpt1.State(), sim::TapState::kTestLogicReset);
}

TEST_F(RunCommandsTest, ADumpOntoAFullDeviceEndsAtItsFirstBlock) {
  EXPECT_EQ(Run({"--simulate", "--size", "2M", "read", "/dev/full"}), cli::kExitFailed);
  EXPECT_EQ(ErrLines(), Lines{"zelvok-jtag-cli: read: cannot write the dump to /dev/full: No "
                              "space left on device"});
  EXPECT_EQ(FlashBlockReads(boards.lpt1), 2u);
}

// A stream cannot be given back what it took: a read that fails after some blocks says what
// the stream holds, so that nobody takes it for a dump.
TEST_F(RunCommandsTest, AReadIntoAStreamThatFailsLaterSaysTheStreamHoldsAPartialDump) {
  const Descriptor output(Path("stdout.bin"), "wb");
  streams.output = output.fd();
  stop.signal = [&] {
    // Three blocks out: the cable comes off.
    if (FlashBlockReads(boards.lpt1) == 3 * 2) boards.lpt1.SetTdoFault(sim::TdoFault::kStuckLow);
    return 0;
  };
  EXPECT_EQ(Run({"--simulate", "read", "-"}), cli::kExitFailed);
  EXPECT_EQ(ErrLines(), Lines{"zelvok-jtag-cli: read: the block read at 7FF00300 failed: the link "
                              "dropped; standard output received a partial dump (its first 768 "
                              "bytes): do not use it"});
  EXPECT_EQ(ReadFile(Path("stdout.bin")), FlashWindow(boards.lpt1, kBase1Mb, 768));
}

// --- Capacity ---

TEST_F(RunCommandsTest, A1MbWindowOverA2MbChipIsSaidOncePerRunAfterTheJobIsDone) {
  EXPECT_EQ(Run({"--simulate", "read", Path("a.bin"), "verify", Path("a.bin"), "blank-check"}),
            cli::kExitFailed);
  EXPECT_EQ(ReadFile(Path("a.bin")), FlashWindow(boards.lpt1, kBase1Mb, 0x100000));
  const Lines lines = ErrLines();
  ASSERT_EQ(lines.size(), 5u) << err.Text();
  EXPECT_TRUE(cli_testing::IsResult(lines[0], "read", "1048576 bytes read into"));
  EXPECT_EQ(lines[1], LooksLike2Mb("read"));
  // The verify after it reads the window from its first block too, and says nothing more.
  EXPECT_EQ(lines[2].rfind(
                "zelvok-jtag-cli: verify: 1048576 bytes match " + Path("a.bin") + ", SHA-256 ", 0),
            0u);
  EXPECT_EQ(lines[3].rfind("zelvok-jtag-cli: blank-check: 7FF00000..7FFFFFFF: ", 0), 0u);
  EXPECT_EQ(lines[4].rfind("zelvok-jtag-cli: blank-check: the flash is not erased", 0), 0u);
}

struct CapacityCase {
  const char* name;
  sim::FlashLayout layout;
  const char* size;
  bool warned;
  int extra_reads;  // block reads beyond the read's own: the look, and a second to believe it
};

class RunLooksBelowTheWindow : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(RunLooksBelowTheWindow, AndWarnsOnlyWhenAChipOfItsOwnAnswersThere) {
  const CapacityCase& c = GetParam();
  testing_support::ScratchDir dir("zelvok-cli-capacity");
  ASSERT_TRUE(dir.ok());
  sim::BoardConfig config;
  config.flash_layout = c.layout;
  sim::SimulatedPc pc(config);
  const cli::ParsedLine line =
      cli::ParseCommandLine({"--simulate", "--size", c.size, "read", dir.Path("dump.bin")});
  cli_testing::CapturedStream out, err;
  cli::CliUserInterface ui(line.options, out.file(), err.file(), false);
  jtag::TickSource& ticks = pc.Ticks();
  EXPECT_EQ(cli::RunCommands(line.options, pc.Drivers(), ticks, ui), cli::kExitDone);
  const std::uint32_t window = std::string(c.size) == "2M" ? 0x200000 : 0x100000;
  const Lines said = SplitLines(err.Text());
  ASSERT_EQ(said.size(), c.warned ? 2u : 1u) << err.Text();
  EXPECT_TRUE(cli_testing::IsResult(said[0], "read", std::to_string(window) + " bytes read into"));
  if (c.warned) {
    EXPECT_EQ(said[1], LooksLike2Mb("read"));
  }
  // The CPU check, the look for our own handler's identity, and every block twice as the
  // checked link reads them.
  const int own_reads = 2 + 2 * static_cast<int>(window / 256);
  int reads = 0;
  for (const sim::DecodedCommand& d : pc.boards.lpt1.Commands())
    reads += d.kind == sim::CommandKind::kBlockRead;
  EXPECT_EQ(reads, own_reads + c.extra_reads);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, RunLooksBelowTheWindow,
    ::testing::Values(CapacityCase{"TwoMbChip", sim::FlashLayout::k2Mb, "1M", true, 2},
                      CapacityCase{"OneMbChip", sim::FlashLayout::k1Mb, "1M", false, 1},
                      CapacityCase{"OneMbChipSeenTwice", sim::FlashLayout::k1MbSeenTwice, "1M",
                                   false, 1},
                      CapacityCase{"TheWholeWindow", sim::FlashLayout::k2Mb, "2M", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
