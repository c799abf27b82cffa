// Connect on the simulated board: the JTAG start and the CPU's name, then the halt, the clear,
// the trap load, its pointers, its start and the check, as the log and the board both see it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "board/connect.h"
#include "board/trap_interface.h"
#include "jtag/hex8.h"
#include "tests/board/connect_rig.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sim_rig.h"

namespace {

using connect_testing::Bytes;
using connect_testing::ConnectTest;
using connect_testing::Image;
using connect_testing::kLoad;
using connect_testing::kRamEnd;
using connect_testing::kSeparator;
using testing_support::SimRig;
using Lines = std::vector<std::string>;
// A file that says it holds 4096 bytes and delivers a handful: sysfs attributes do.
constexpr const char* kShortReadFile = "/sys/devices/system/cpu/online";
constexpr int kWordWriteBytes = 9;  // count, four address bytes, four value bytes
constexpr int kWordReadBytes = 5;   // command, four address bytes

// Everything connect logs on the way to a trap that runs, with the pointers it read back.
Lines ConnectLines(std::uint32_t wptr, const Lines& ending = {"Init OK :)", kSeparator}) {
  Lines lines{"Init JTAG",
              "IDCODE : 10C01041",
              "CPU : STi5512",
              "Stop CPU",
              "Clear Trap : Bekleyiniz!...",
              "Load Trap -> Ram : Bekleyiniz!...",
              "Load Trap : LEN Ok",
              "Init Trap : Bekleyiniz!...",
              "Trap_Wptr " + jtag::Hex8(wptr),
              "Trap_Iptr 80000140",
              "Start Trap  : Bekleyiniz!...",
              "Load EMI : Bekleyiniz!..."};
  lines.insert(lines.end(), ending.begin(), ending.end());
  return lines;
}

Lines Head(const Lines& lines, std::size_t n) {
  return Lines(lines.begin(), lines.begin() + static_cast<long>(std::min(n, lines.size())));
}

struct SizeCase {
  const char* name;
  std::size_t size;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;  // as the board decoded them
  std::uint32_t wptr;
};

class ConnectLoads : public ConnectTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ConnectLoads, TheImageInPiecesOf252AndStartsTheTrapPastIt) {
  const SizeCase& c = GetParam();
  const Bytes image = Image(c.size);
  UseTrapFile(image);
  rig.ui.log = {"help text"};

  EXPECT_EQ(board::Connect(rig.state, rig.ui).result, program::CommandResult::kDone);

  EXPECT_EQ(rig.ui.log, ConnectLines(c.wptr));
  EXPECT_EQ(rig.ui.clears, 1);
  EXPECT_EQ(rig.ui.events_processed, 0);
  EXPECT_EQ(ImageWrites(), c.pieces);
  EXPECT_EQ(rig.state.trap.TrapLength, c.size);
  EXPECT_EQ(rig.state.trap.TrapWptr, c.wptr);
  EXPECT_EQ(rig.state.trap.TrapIptr, kLoad);
  EXPECT_EQ(rig.state.tap.TrstLevel, 1);  // the trap keeps running between commands
  // The board's own view: the trap runs from the image it was told to expect.
  EXPECT_TRUE(rig.board().TrapRunning());
  EXPECT_TRUE(rig.board().TrapStartFailures().empty());
  EXPECT_EQ(rig.board().LatchedTrapWptr(), c.wptr);
  for (std::size_t i = 0; i < c.size; ++i)
    ASSERT_EQ(rig.board().ReadTargetByte(kLoad + static_cast<std::uint32_t>(i)), image[i]) << i;
  EXPECT_TRUE(rig.board().Violations().empty());
}

// A last piece of 1 to 3 bytes goes out padded to a whole word, so its count covers it.
INSTANTIATE_TEST_SUITE_P(
    TrapSizes, ConnectLoads,
    ::testing::Values(
        SizeCase{"FiveBytes", 5, {{kLoad, 8}}, 0x8000014C},
        SizeCase{"OnePiece", 252, {{kLoad, 252}}, 0x80000244},
        SizeCase{"OneByteMore", 253, {{kLoad, 252}, {kLoad + 252, 4}}, 0x80000244},
        SizeCase{"OneWordMore", 256, {{kLoad, 252}, {kLoad + 252, 4}}, 0x80000248},
        SizeCase{"FourPieces",
                 1000,
                 {{kLoad, 252}, {kLoad + 252, 252}, {kLoad + 504, 252}, {kLoad + 756, 244}},
                 0x80000530}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing loaded is nothing to run: the board does not start the CPU.
TEST_F(ConnectTest, AnEmptyTrapFileLoadsNothingAndStartsNoTrap) {
  UseTrapFile({});
  EXPECT_EQ(board::Connect(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log.end()[-2], "Init Fail JTiptr : 00000000");
  EXPECT_TRUE(ImageWrites().empty());
  EXPECT_EQ(rig.state.trap.TrapWptr, 0x80000148u);
  EXPECT_FALSE(rig.board().TrapRunning());
  EXPECT_EQ(rig.board().TrapStartFailures(),
            std::vector<sim::TrapStartFailure>{sim::TrapStartFailure::kNoImageWritten});
}

struct JtiptrCase {
  const char* name;
  std::uint32_t jtiptr;
  const char* line;
};

class ConnectChecksJtiptr : public ConnectTest, public ::testing::WithParamInterface<JtiptrCase> {};

TEST_P(ConnectChecksJtiptr, StrictlyInsideTheTrapArea) {
  rig.board().SetJtiptrReadFault(GetParam().jtiptr);
  const bool ok = std::string(GetParam().line) == "Init OK :)";
  const program::Outcome outcome = board::Connect(rig.state, rig.ui);
  EXPECT_EQ(outcome.result, ok ? program::CommandResult::kDone : program::CommandResult::kFailed);
  EXPECT_EQ(outcome.failure, ok ? program::Failure::kNone : program::Failure::kTrapNotStarted);
  if (!ok) {
    EXPECT_EQ(outcome.value, GetParam().jtiptr);
  }
  EXPECT_EQ(rig.ui.log, ConnectLines(0x80000530, {GetParam().line, kSeparator}));
  EXPECT_EQ(rig.state.tap.TrstLevel, 1);  // not released after any outcome of the check
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, ConnectChecksJtiptr,
    ::testing::Values(JtiptrCase{"JustBelow", 0x80000100, "Init Fail JTiptr : 80000100"},
                      JtiptrCase{"Lowest", 0x80000101, "Init OK :)"},
                      JtiptrCase{"Highest", 0x800002FF, "Init OK :)"},
                      JtiptrCase{"JustAbove", 0x80000300, "Init Fail JTiptr : 80000300"},
                      JtiptrCase{"NoTrap", 0x00000000, "Init Fail JTiptr : 00000000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectTest, AnUnreadableJtiptrFailsAndKeepsTheTargetAttached) {
  DropAckAfter("Load EMI : Bekleyiniz!...", kWordWriteBytes);  // the JTiptr read's command
  EXPECT_EQ(board::Connect(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, ConnectLines(0x80000530, {"Init Fail (fail read JTiptr)", kSeparator}));
  EXPECT_EQ(rig.state.tap.TrstLevel, 1);
}

TEST_F(ConnectTest, AStopWriteNotAcknowledgedButReadBackHaltedGoesOnWithoutItsLine) {
  rig.board().DropAckAt(0);  // the stop's count byte: the board still takes the write
  EXPECT_EQ(board::Connect(rig.state, rig.ui).result, program::CommandResult::kDone);
  Lines expected = ConnectLines(0x80000530);
  expected.erase(expected.begin() + 3);  // no "Stop CPU"
  EXPECT_EQ(rig.ui.log, expected);
  EXPECT_TRUE(rig.board().TrapRunning());
}

TEST_F(ConnectTest, AFailedStartWriteIsLoggedAndTheOtherTwelveStillGo) {
  // The sixth write: 0x4C000000 to the control word.
  DropAckAfter("Start Trap  : Bekleyiniz!...", 5 * kWordWriteBytes);
  rig.board().ClearRecords();
  EXPECT_EQ(board::Connect(rig.state, rig.ui).result, program::CommandResult::kDone);
  Lines expected = ConnectLines(0x80000530);
  expected.insert(expected.begin() + 11, "ADR YAZILAMADI[00003004]=4C000000");
  EXPECT_EQ(rig.ui.log, expected);
  EXPECT_EQ(WritesTo(0x308C), 1);
  EXPECT_EQ(WritesTo(0x3004), 1 + 12);  // the stop, then the twelve of the start
}

TEST_F(ConnectTest, MakesExactlyOneEmiWriteForEitherCapacity) {
  for (const bool two_mb : {false, true}) {
    SCOPED_TRACE(two_mb ? "2 MB" : "1 MB");
    rig.ui.f1 = !two_mb;
    rig.ui.f2 = two_mb;
    rig.board().ClearRecords();
    EXPECT_EQ(board::Connect(rig.state, rig.ui).result, program::CommandResult::kDone);
    EXPECT_EQ(WritesTo(0x2030), 1);
    EXPECT_EQ(rig.board().ReadTargetWord(0x2030), 0x16D1u);
  }
}

TEST_F(ConnectTest, TwiceInARowRepeatsEverythingAndStartsTheTrapAgain) {
  EXPECT_EQ(board::Connect(rig.state, rig.ui).result, program::CommandResult::kDone);
  rig.board().ClearRecords();
  rig.ui.log = {"from the first"};
  EXPECT_EQ(board::Connect(rig.state, rig.ui).result, program::CommandResult::kDone);
  // The second reads the pointers the first left before it writes them again.
  EXPECT_EQ(rig.ui.log, ConnectLines(0x80000530));
  EXPECT_EQ(rig.board().TrapStarts(), 2u);
  EXPECT_EQ(WritesTo(0x3004), 1 + 12);
  EXPECT_EQ(ImageWrites().size(), 4u);
}

struct EarlyEndCase {
  const char* name;
  const char* fault_after;  // the line after which the k-th link byte goes unacknowledged
  std::uint64_t k;
  Lines tail;  // the lines after the CPU line
  program::Failure failure;
};

class ConnectEndsEarly : public ConnectTest, public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(ConnectEndsEarly, WithItsLinesReleasedAndWithoutSeparator) {
  const EarlyEndCase& c = GetParam();
  DropAckAfter(c.fault_after, c.k);
  const program::Outcome outcome = board::Connect(rig.state, rig.ui);
  EXPECT_EQ(outcome.result, program::CommandResult::kFailed);
  EXPECT_EQ(outcome.failure, c.failure);
  Lines expected{"Init JTAG", "IDCODE : 10C01041", "CPU : STi5512"};
  expected.insert(expected.end(), c.tail.begin(), c.tail.end());
  EXPECT_EQ(rig.ui.log, expected);
  ExpectReleasedWithoutSeparator();
  EXPECT_FALSE(rig.board().TrapRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ConnectEndsEarly,
    ::testing::Values(
        // The read of the control word after the stop: its command byte.
        EarlyEndCase{"ControlWordUnreadable",
                     "CPU : STi5512",
                     kWordWriteBytes,
                     {"Stop CPU", "CPU Yok , Cihazi yeniden acin            "},
                     program::Failure::kConnectNoCpu},
        // The third word of the trap area.
        EarlyEndCase{
            "ClearWriteFails",
            "Clear Trap : Bekleyiniz!...",
            2 * kWordWriteBytes,
            {"Stop CPU", "Clear Trap : Bekleyiniz!...", "ADR Yazilamadi[80000008]=80000000"},
            program::Failure::kTrapAreaWrite},
        // The second piece's count byte.
        EarlyEndCase{"PieceWriteFails",
                     "Load Trap -> Ram : Bekleyiniz!...",
                     257,
                     {"Stop CPU", "Clear Trap : Bekleyiniz!...",
                      "Load Trap -> Ram : Bekleyiniz!...", "Load Trap : LEN Fail", "Trap :("},
                     program::Failure::kTrapImageLoad},
        // The first pointer write, after both reads: the lines show what was read, the
        // words the clear left there.
        EarlyEndCase{
            "PointerWriteFails",
            "Init Trap : Bekleyiniz!...",
            2 * kWordReadBytes,
            {"Stop CPU", "Clear Trap : Bekleyiniz!...", "Load Trap -> Ram : Bekleyiniz!...",
             "Load Trap : LEN Ok", "Init Trap : Bekleyiniz!...", "Trap_Wptr 80000000",
             "Trap_Iptr 80000000", "Fail Trap adr set Trap_Iptr:80000000"},
            program::Failure::kTrapPointers},
        // The last read-back, of the workspace pointer: the instruction pointer already holds
        // the load address, so the line must show that one, not the workspace pointer.
        EarlyEndCase{
            "PointerReadBackFails",
            "Init Trap : Bekleyiniz!...",
            3 * kWordReadBytes + 2 * kWordWriteBytes,
            {"Stop CPU", "Clear Trap : Bekleyiniz!...", "Load Trap -> Ram : Bekleyiniz!...",
             "Load Trap : LEN Ok", "Init Trap : Bekleyiniz!...", "Trap_Wptr 00000000",
             "Trap_Iptr 80000140", "Fail Trap adr set Trap_Iptr:80000140"},
            program::Failure::kTrapPointers},
        // The first pointer read: it leaves 0 in TrapWptr; TrapIptr is not read yet.
        EarlyEndCase{
            "PointerReadFails",
            "Init Trap : Bekleyiniz!...",
            0,
            {"Stop CPU", "Clear Trap : Bekleyiniz!...", "Load Trap -> Ram : Bekleyiniz!...",
             "Load Trap : LEN Ok", "Init Trap : Bekleyiniz!...", "Trap_Wptr 00000000",
             "Trap_Iptr 00000000", "Fail Trap adr set Trap_Iptr:00000000"},
            program::Failure::kTrapPointers}),
    [](const auto& info) { return std::string(info.param.name); });

struct RewriteCase {
  const char* name;
  const char* fault_after;  // the line after which the k-th link byte goes unacknowledged
  std::uint64_t k;
  std::uint32_t again;  // the word or block written again
  int writes;           // there, in all
};

class ConnectOnTheCheckedLink : public ConnectTest,
                                public ::testing::WithParamInterface<RewriteCase> {};

// The CPU is halted: only the host writes the trap area, the image and the pointers, so a
// write whose acknowledge was lost is sent again where the reference link would end early.
TEST_P(ConnectOnTheCheckedLink, SendsAgainWhatOnlyTheHostWrites) {
  const RewriteCase& c = GetParam();
  rig.state.link.Mode = debuglink::LinkMode::kChecked;
  DropAckAfter(c.fault_after, c.k);
  EXPECT_EQ(board::Connect(rig.state, rig.ui).result, program::CommandResult::kDone)
      << rig.ui.log.back();
  EXPECT_EQ(WritesTo(c.again), c.writes);
  EXPECT_TRUE(rig.board().TrapRunning());
}

INSTANTIATE_TEST_SUITE_P(Steps, ConnectOnTheCheckedLink,
                         ::testing::Values(RewriteCase{"ClearWord", "Clear Trap : Bekleyiniz!...",
                                                       2 * kWordWriteBytes, 0x80000008, 2},
                                           RewriteCase{"ImagePiece",
                                                       "Load Trap -> Ram : Bekleyiniz!...", 257,
                                                       kLoad + 252, 2},
                                           // The clear wrote it first.
                                           RewriteCase{"PointerWrite", "Init Trap : Bekleyiniz!...",
                                                       2 * kWordReadBytes, 0x8000004C, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HaltCase {
  const char* name;
  std::uint32_t control;  // what the control word reads back after the stop
};

class ConnectNeedsTheHalt : public ConnectTest, public ::testing::WithParamInterface<HaltCase> {};

// Only the exact stop value proves the halt: a stuck or half-set word is no CPU that stopped.
TEST_P(ConnectNeedsTheHalt, ConfirmedByExactlyTheStopValueOrItEndsEarly) {
  rig.board().SetCpuControlReadFault(GetParam().control);
  const program::Outcome outcome = board::Connect(rig.state, rig.ui);
  EXPECT_EQ(outcome.result, program::CommandResult::kFailed);
  EXPECT_EQ(outcome.failure, program::Failure::kHaltNotConfirmed);
  EXPECT_EQ(outcome.value, GetParam().control);
  EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", "IDCODE : 10C01041", "CPU : STi5512", "Stop CPU",
                               "Yok  CPU Kontrol, Cihazi yeniden acin            "}));
  EXPECT_TRUE(rig.WritesIn(0x80000000, kRamEnd).empty());  // nothing cleared or loaded
  ExpectReleasedWithoutSeparator();
}

INSTANTIATE_TEST_SUITE_P(ControlWords, ConnectNeedsTheHalt,
                         ::testing::Values(HaltCase{"Running", 0x00000000},
                                           HaltCase{"AllOnes", 0xFFFFFFFF},
                                           HaltCase{"HaltAndAnotherBit", 0x80000001},
                                           HaltCase{"EveryBitButTheHalt", 0x7FFFFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

// The CPU fetches the instruction pointer when it takes the workspace: the instruction pointer
// goes first, the log shows the same either way.
TEST_F(ConnectTest, WritesTheInstructionPointerBeforeTheWorkspacePointer) {
  ASSERT_TRUE(board::Connect(rig.state, rig.ui).Done());
  std::vector<std::uint32_t> pointer_writes;
  for (const sim::DecodedCommand& command : rig.board().Commands())
    if (command.kind == sim::CommandKind::kBlockWrite &&
        (command.address == board::kTrapIptrAddress || command.address == board::kTrapWptrAddress))
      pointer_writes.push_back(command.address);
  // The clear of the trap area passes both words in address order; then the two pointers.
  EXPECT_EQ(pointer_writes,
            (std::vector<std::uint32_t>{board::kTrapWptrAddress, board::kTrapIptrAddress,
                                        board::kTrapIptrAddress, board::kTrapWptrAddress}));
}

TEST_F(ConnectTest, ATrapImageLargerThanAMebibyteIsAFailedLoadNotACrash) {
  const std::string huge = dir.Path("huge.bin");
  { std::ofstream(huge, std::ios::binary).put('\0'); }
  // Sparse: the size is what counts, not what the disk holds.
  std::filesystem::resize_file(huge, files::kTrapImageLimit + 1);
  rig.state.trap_image = files::TrapImageAt(huge);
  const program::Outcome outcome = board::Connect(rig.state, rig.ui);
  EXPECT_EQ(outcome.failure, program::Failure::kTrapImageUnreadable);
  EXPECT_EQ(Lines(rig.ui.log.end() - 3, rig.ui.log.end()),
            (Lines{"Load Trap -> Ram : Bekleyiniz!...", "Load Trap : LEN Fail", "Trap :("}));
  EXPECT_EQ(rig.state.trap.TrapLength, files::kTrapImageLimit + 1);
  ASSERT_EQ(rig.ui.system_errors.size(), 1u);
  EXPECT_NE(rig.ui.system_errors[0].find("1 MiB or more"), std::string::npos);
  EXPECT_TRUE(ImageWrites().empty());
  ExpectReleasedWithoutSeparator();
}

TEST_F(ConnectTest, APreloadedImageIsLoadedWithoutLookingForAFile) {
  const Bytes image = Image(600);
  rig.state.trap_image.locate = [](const std::string&) {
    ADD_FAILURE() << "a file was looked for";
    return std::string("/nowhere");
  };
  rig.state.trap_image.preloaded = std::make_shared<const Bytes>(image);
  EXPECT_TRUE(board::Connect(rig.state, rig.ui).Done());
  EXPECT_EQ(rig.ui.log, ConnectLines(0x80000140 + 600 + 8));
  EXPECT_EQ(rig.state.trap.TrapLength, 600u);
  EXPECT_TRUE(rig.board().TrapRunning());
}

TEST_F(ConnectTest, AMissingTrapFileEndsEarlyAndKeepsTheOldLength) {
  rig.state.trap.TrapLength = 77;
  rig.state.trap_image.locate = [this](const std::string&) { return dir.Path("nowhere.bin"); };
  EXPECT_EQ(board::Connect(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(Lines(rig.ui.log.end() - 3, rig.ui.log.end()),
            (Lines{"Load Trap -> Ram : Bekleyiniz!...", "File trap.bin  fail", "Trap :("}));
  EXPECT_EQ(rig.state.trap.TrapLength, 77u);
  ASSERT_EQ(rig.ui.system_errors.size(), 1u);
  // The search found the image nowhere: that comes first.
  EXPECT_EQ(rig.ui.system_errors[0].rfind("no trap.bin found", 0), 0u) << rig.ui.system_errors[0];
  EXPECT_TRUE(ImageWrites().empty());
  ExpectReleasedWithoutSeparator();
}

TEST_F(ConnectTest, ASearchThatFindsNoImageNamesEveryPlaceItLookedAt) {
  // The Linux search's words, on every system: where the tool's own handler comes from.
  rig.state.trap_image.style = files::PathStyle::kPosix;
  rig.state.trap_image.locate = [this](const std::string&) { return dir.Path("a/trap.bin"); };
  rig.state.trap_image.places = [this](const std::string&) {
    return std::vector<std::string>{dir.Path("a/trap.bin"), dir.Path("b/trap.bin")};
  };
  EXPECT_EQ(board::Connect(rig.state, rig.ui).failure, program::Failure::kTrapImageUnreadable);
  EXPECT_EQ(rig.ui.system_errors,
            Lines{"no trap.bin found, and erase and write need it: the tool's own trap handler "
                  "comes with it (the package installs it as /usr/share/zelvok-jtag/trap.bin; "
                  "install the package again), or put a trap.bin of your own at " +
                  dir.Path("b/trap.bin") +
                  " or beside the program, where it is found first; searched, in order: " +
                  dir.Path("a/trap.bin") + ", " + dir.Path("b/trap.bin")});
  EXPECT_EQ(rig.ui.log.end()[-2], "File trap.bin  fail");
}

TEST_F(ConnectTest, ATrapFileGivenByPathIsNamedByThatPath) {
  rig.state.trap_image = files::TrapImageAt(dir.Path("missing/trap.img"));
  board::Connect(rig.state, rig.ui);
  EXPECT_EQ(rig.ui.log.end()[-2], "File " + dir.Path("missing/trap.img") + "  fail");
}

TEST_F(ConnectTest, AShortReadOfTheTrapFileSendsNothingAndEndsEarly) {
  rig.state.trap_image = files::TrapImageAt(kShortReadFile);
  std::ifstream probe(kShortReadFile);
  if (!probe) GTEST_SKIP() << kShortReadFile << " is not there to read short";
  EXPECT_EQ(board::Connect(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(Lines(rig.ui.log.end() - 3, rig.ui.log.end()),
            (Lines{"Load Trap -> Ram : Bekleyiniz!...", "Load Trap : LEN Fail", "Trap :("}));
  EXPECT_GT(rig.state.trap.TrapLength, 0u);  // the size it claimed, taken once it was open
  EXPECT_TRUE(ImageWrites().empty());        // a zero-padded image never reaches the CPU
  ExpectReleasedWithoutSeparator();
}

// The board runs what was loaded: an image whose first instruction jumps out of RAM stops the
// CPU there, and JTiptr shows where, outside the trap area.
TEST_F(ConnectTest, AnImageThatJumpsOutOfRamStopsTheCpuAndFailsTheJtiptrCheck) {
  Bytes runaway = Image(1000);
  const Bytes jump_past_ram = {0x21, 0x20, 0x20, 0x20, 0x00};  // j 0x10000
  std::copy(jump_past_ram.begin(), jump_past_ram.end(), runaway.begin());
  UseTrapFile(runaway);
  EXPECT_EQ(board::Connect(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_FALSE(rig.board().TrapRunning());
  EXPECT_EQ(rig.board().Cpu().StopReason(), sim::CpuStop::kFetchOutsideRam);
  EXPECT_EQ(rig.ui.log.end()[-2], "Init Fail JTiptr : " + jtag::Hex8(rig.board().Cpu().Iptr()));
  EXPECT_TRUE(rig.board().TrapStartFailures().empty()) << "the start itself was right";
}

// The project's own handler, as the build assembles it, starts and runs on the board.
TEST_F(ConnectTest, TheProjectsHandlerStartsAndKeepsRunning) {
  testing_support::SimRig fresh;
  fresh.state.trap_image = fresh.TrapImage();
  EXPECT_TRUE(board::Connect(fresh.state, fresh.ui).Done()) << fresh.ui.log.back();
  EXPECT_EQ(fresh.state.trap.TrapWptr, testing_support::kBuiltTrapWptr);
  EXPECT_TRUE(fresh.board().TrapRunning());
  EXPECT_TRUE(fresh.board().Violations().empty());
}

struct IdcodeCase {
  const char* name;
  std::uint32_t idcode;
  const char* cpu_line;  // nullptr: none
};

class ConnectIdentifies : public ConnectTest, public ::testing::WithParamInterface<IdcodeCase> {};

TEST_P(ConnectIdentifies, TheBoardsIdcodeAndItsCpuAndGoesOnWhateverTheCpu) {
  rig.board().SetIdcode(GetParam().idcode);
  EXPECT_EQ(board::Connect(rig.state, rig.ui).result, program::CommandResult::kDone);
  Lines expected{"Init JTAG", "IDCODE : " + jtag::Hex8(GetParam().idcode)};
  if (GetParam().cpu_line) expected.push_back(GetParam().cpu_line);
  EXPECT_EQ(Head(rig.ui.log, expected.size()), expected);
  EXPECT_EQ(rig.ui.log.end()[-2], "Init OK :)");
}

INSTANTIATE_TEST_SUITE_P(Boards, ConnectIdentifies,
                         ::testing::Values(IdcodeCase{"Sti5518", 0x3D005041, "CPU : STi5518"},
                                           IdcodeCase{"St20Tp4", 0x10198041, "CPU : ST20-TP4"},
                                           IdcodeCase{"Sti5500", 0x0F1D9041, "CPU : STi5500"},
                                           IdcodeCase{"Unknown", 0x00123041, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectTest, WithoutABoardTheControlWordCannotBeRead) {
  struct {
    sim::TdoFault fault;
    Lines tail;
  } cases[] = {{sim::TdoFault::kStuckLow,
                {"IDCODE : 00000000", "CPU Yok , Cihazi yeniden acin            "}},
               // Every byte counts as acknowledged, but the drain never ends on a time-out.
               {sim::TdoFault::kStuckHigh,
                {"IDCODE : FFFFFFFF", "CPU Yok , Cihazi yeniden acin            "}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail[0]);
    SimRig fresh;
    fresh.board().SetTdoFault(c.fault);
    EXPECT_EQ(board::Connect(fresh.state, fresh.ui).result, program::CommandResult::kFailed);
    Lines expected{"Init JTAG"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(fresh.ui.log, expected);
    EXPECT_EQ(fresh.state.tap.TrstLevel, 0);
  }
}

TEST_F(ConnectTest, OnLpt2FindsNothingThereAndNeverTouchesLpt1) {
  rig.ui.l1 = false;
  rig.ui.l2 = true;
  rig.board().ClearRecords();
  const auto writes_before = rig.boards.lpt1.Counters().data_writes;
  board::Connect(rig.state, rig.ui);
  EXPECT_EQ(Head(rig.ui.log, 2), (Lines{"Init JTAG", "IDCODE : 00000000"}));
  EXPECT_EQ(rig.boards.lpt1.Counters().data_writes, writes_before);
}

}  // namespace
