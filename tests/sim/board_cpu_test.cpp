// The board's CPU at work: started by a connect into what it loaded, run on the board's time,
// stopped with a reason on any fault of the program, and never brought down by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/board.h"
#include "tests/sim/built_trap.h"
#include "tests/sim/trap_host.h"

namespace sim_test {
namespace {

using sim::CpuStop;
using sim::ViolationKind;

constexpr std::uint64_t kSecond = 1000 * sim::kNsPerMs;

bool InHostRange(std::uint32_t jtiptr) {
  return jtiptr >= sim::kJtiptrTrapLowest && jtiptr <= sim::kJtiptrTrapHighest;
}

// A board that a connect with the project's trap handler has started.
struct HandlerHost : TrapHost {
  explicit HandlerHost(const sim::BoardConfig& config = {}) : TrapHost(config) {
    ConnectPlan plan;
    plan.image = BuiltTrapBytes();
    jtiptr = Connect(plan);
  }
  std::uint32_t Table(std::uint32_t offset) { return ReadWord(sim::kTrapLoadAddress + offset); }
  std::uint32_t jtiptr = 0;
};

// --- The start ---

TEST(HandlerStart, RunsTheLoadedHandlerWhichWritesItsIdleWordAndIdentity) {
  HandlerHost host;
  ASSERT_FALSE(BuiltTrapBytes().empty());
  EXPECT_TRUE(InHostRange(host.jtiptr)) << std::hex << host.jtiptr;
  EXPECT_TRUE(host.board.TrapRunning());
  EXPECT_EQ(host.board.LatchedTrapWptr(), HostWptr(trap_layout::kImageSize));
  EXPECT_EQ(host.ReadWord(host.Wptr()), kWordIdle);
  EXPECT_EQ(host.Table(trap_layout::TableIdentity), kHandlerIdentity);
  EXPECT_TRUE(host.board.Violations().empty());
}

// --- Time ---

TEST(HandlerTime, AHostsSleepLetsTheCpuRunAndItsHeartbeatMove) {
  HandlerHost host;
  const std::uint32_t before = host.Table(trap_layout::TableHeartbeat);
  host.board.Wait(sim::kNsPerMs);
  const std::uint32_t after = host.Table(trap_layout::TableHeartbeat);
  EXPECT_NE(after, before);
}

// An idling handler is fast-forwarded, yet a host that reads its heartbeat twice in a row sees
// it move: the reads' own time lets it run a pass or more.
TEST(HandlerTime, TheHeartbeatMovesBetweenTwoReadsInARow) {
  HandlerHost host;
  for (int i = 0; i < 5; ++i) {
    const std::uint32_t before = host.Table(trap_layout::TableHeartbeat);
    EXPECT_NE(host.Table(trap_layout::TableHeartbeat), before);
  }
}

TEST(HandlerTime, JtiptrFollowsTheRunningCpuAndStaysInTheIdleLoop) {
  HandlerHost host;
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 20; ++i) {
    const std::uint32_t jtiptr = host.ReadWord(sim::kRegJtiptr);
    EXPECT_TRUE(InHostRange(jtiptr)) << std::hex << jtiptr;
    EXPECT_EQ(jtiptr, host.board.Cpu().Iptr());
    seen.insert(jtiptr);
  }
  EXPECT_GT(seen.size(), 1u) << "the instruction pointer moves";
}

TEST(HandlerTime, NothingRunsWithoutTimePassing) {
  HandlerHost host;
  host.board.CatchUpCpu();
  const std::uint64_t executed = host.board.Cpu().Executed();
  host.board.CatchUpCpu();
  EXPECT_EQ(host.board.Cpu().Executed(), executed);
}

TEST(HandlerTime, AnEraseOfTypicalLengthEndsOnlyOnceItsTimeHasPassed) {
  sim::BoardConfig config;
  config.flash_timing = sim::FlashTimingPreset::kTypical;
  HandlerHost host(config);
  host.Erase(sim::kTrapWindow1Mb);
  EXPECT_EQ(host.Poll(1000), std::nullopt) << "a thousand reads are far from a block's erase";
  EXPECT_NE(host.board.Chip().BusyUntil(), 0u);
  for (int second = 0; second < 60 && !host.Poll(1); ++second) host.board.Wait(kSecond);
  EXPECT_TRUE(host.Poll(1)) << "done within a minute of board time";
  for (std::uint32_t at = sim::kTrapWindow1Mb; at < sim::kRamBase; at += 0x1000)
    ASSERT_EQ(host.board.ReadTargetByte(at), sim::kFlashErased) << std::hex << at;
  EXPECT_TRUE(host.board.Chip().InReadArray());
}

// --- The link's view of the flash ---

// The link reads the flash through the chip: in read-array mode its cells, in CFI query mode
// (as during a probe) the query bytes, x16: "Q", "R", "Y" in the low lanes of words 0x10..0x12.
TEST(LinkFlashReads, SeeWhatTheChipAnswersInItsMode) {
  TrapHost host;
  const std::uint32_t base = host.board.FlashBase();
  const std::uint32_t cells = host.board.ReadTargetWord(base + 0x20);
  EXPECT_EQ(host.ReadWord(base + 0x20), cells);
  constexpr std::uint32_t kQueryOffset = 0x55 * 2;  // word 0x55 of a x16 chip
  host.board.Chip().Write(kQueryOffset, 2, 0x98, host.board.NowNs());
  EXPECT_EQ(host.ReadWord(base + 0x20), 0x00520051u);
  EXPECT_EQ(host.ReadWord(base + 0x24) & 0xFFu, 0x59u);
  host.board.Chip().Write(0, 2, 0xF0, host.board.NowNs());  // back to read-array mode
  EXPECT_EQ(host.ReadWord(base + 0x20), cells);
  EXPECT_EQ(host.board.ReadTargetWord(base + 0x20), cells) << "the cells never changed";
}

// --- Faults of the handler ---

TEST(HungHandler, TakesTheCommandAndNeverSaysDone) {
  HandlerHost host;
  host.board.SetFreezeOnCommand(true);
  host.Erase(sim::kTrapWindow1Mb);
  EXPECT_EQ(host.Poll(1000), std::nullopt);
  EXPECT_TRUE(host.board.CpuFrozen());
  EXPECT_TRUE(host.board.TrapRunning());
  ASSERT_EQ(host.board.TrapCommands().size(), 1u);
  EXPECT_EQ(host.board.TrapCommands()[0].command, sim::kTrapCommandErase);
  EXPECT_EQ(host.board.TrapCommands()[0].base, sim::kTrapWindow1Mb);
  // A halt and a new connect start it afresh.
  host.board.SetFreezeOnCommand(false);
  ConnectPlan plan;
  plan.image = BuiltTrapBytes();
  EXPECT_TRUE(InHostRange(host.Connect(plan)));
  EXPECT_FALSE(host.board.CpuFrozen());
  host.Erase(sim::kTrapWindow1Mb);
  EXPECT_TRUE(host.Poll(1000));
}

// --- Strict stops ---

struct StopCase {
  const char* name;
  std::vector<std::uint8_t> image;
  std::optional<std::uint32_t> emi;  // what the connect sets, after the start
  CpuStop stop;
  std::vector<sim::Violation> violations;
};

class StrictStop : public testing::TestWithParam<StopCase> {};

TEST_P(StrictStop, StopsTheCpuWithItsReasonAndTheHostSeesNoCompletion) {
  TrapHost host;
  ConnectPlan plan;
  plan.image = GetParam().image;
  plan.emi = GetParam().emi;
  host.Connect(plan);
  host.board.Wait(sim::kNsPerMs);
  host.ReadWord(sim::kRegJtiptr);
  EXPECT_FALSE(host.board.TrapRunning());
  EXPECT_EQ(host.board.Cpu().StopReason(), GetParam().stop) << host.board.Cpu().StopDetail();
  EXPECT_FALSE(host.board.Cpu().StopDetail().empty());
  std::vector<sim::Violation> expected = GetParam().violations;
  expected.push_back({ViolationKind::kCpuStopped, host.board.Cpu().StopAddress()});
  EXPECT_EQ(host.board.Violations(), expected);
  host.Erase(sim::kTrapWindow1Mb);
  EXPECT_EQ(host.Poll(20), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StrictStop,
    testing::Values(
        // pfix F, pfix F, opr F: operation 0xFFF, which no ST20 has.
        StopCase{"UnknownInstruction",
                 {0x2F, 0x2F, 0xFF, 0x00},
                 0x16D1,
                 CpuStop::kUnknownInstruction,
                 {}},
        // j 0x10000: past the end of RAM.
        StopCase{"FetchOutsideRam",
                 {0x21, 0x20, 0x20, 0x20, 0x00},
                 0x16D1,
                 CpuStop::kFetchOutsideRam,
                 {}},
        // ldc 5, ldc 0, stnl 0: a word written to address 0, where nothing answers.
        StopCase{
            "WriteWhereNothingAnswers", {0x45, 0x40, 0xE0, 0x00}, 0x16D1, CpuStop::kNoAnswer, {}},
        // mint, ldnlp -1, ldnl 0: the flash's last word, before the memory interface is set.
        StopCase{"FlashBeforeTheMemoryInterface",
                 {0x24, 0xF2, 0x60, 0x5F, 0x30, 0x00, 0x00, 0x00},
                 std::nullopt,
                 CpuStop::kNoAnswer,
                 {{ViolationKind::kEmiNotSet, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StrictStopStepLimit, StopsALoopThatNeverReadsItsCommandWord) {
  TrapHost host;
  host.board.SetCpuStepLimit(100000);  // 5 ms of the CPU's time
  host.Connect();                      // an image that jumps to itself for ever
  EXPECT_TRUE(host.board.TrapRunning());
  host.board.Wait(10 * sim::kNsPerMs);
  host.ReadWord(sim::kRegJtiptr);
  EXPECT_EQ(host.board.Cpu().StopReason(), CpuStop::kStepLimit);
  EXPECT_EQ(
      host.board.Violations(),
      (std::vector<sim::Violation>{{ViolationKind::kCpuStopped, host.board.Cpu().StopAddress()}}));
}

TEST(StrictStopStepLimit, LeavesAnIdlingHandlerAlone) {
  HandlerHost host;
  host.board.SetCpuStepLimit(5000);
  for (int i = 0; i < 50; ++i) {
    host.board.Wait(sim::kNsPerMs);
    host.ReadWord(sim::kRegJtiptr);
  }
  EXPECT_TRUE(host.board.TrapRunning());
}

// --- Any image ---

// SplitMix64, so that every platform loads the same bytes for a seed.
std::uint64_t Mix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

TEST(RandomImages, NeverBringTheBoardDownAndEveryStopHasItsReason) {
  constexpr int kImages = 200;
  constexpr std::size_t kLongest = 600;
  for (std::uint64_t seed = 1; seed <= kImages; ++seed) {
    std::uint64_t state = seed;
    ConnectPlan plan;
    plan.image.resize(2 + Mix(state) % kLongest);
    for (std::uint8_t& byte : plan.image) byte = static_cast<std::uint8_t>(Mix(state));
    sim::BoardConfig erased;
    erased.flash_fill = sim::FlashFill::kErased;
    TrapHost host(erased);
    host.board.SetCpuStepLimit(100000);
    host.Connect(plan);
    host.Program(sim::kRamBase - 16, std::vector<std::uint8_t>(8, 0x5A), sim::kTrapWindow1Mb);
    host.Poll(5);
    host.board.Wait(10 * sim::kNsPerMs);
    host.Erase(sim::kTrapWindow2Mb);
    host.Poll(5);
    const sim::St20Cpu& cpu = host.board.Cpu();
    if (!cpu.Running()) {
      EXPECT_NE(cpu.StopReason(), CpuStop::kNone) << "seed " << seed;
      const bool recorded = !host.board.Violations().empty() &&
                            host.board.Violations().back().kind == ViolationKind::kCpuStopped;
      EXPECT_TRUE(recorded || cpu.StopReason() == CpuStop::kNotStarted) << "seed " << seed;
    }
  }
}

}  // namespace
}  // namespace sim_test
