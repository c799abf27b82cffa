// A board that stays powered between runs: what a run leaves on it comes back whole in the
// next, and bytes that are no board's state are refused without touching the board.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/sim/built_trap.h"
#include "tests/sim/trap_host.h"

namespace sim_test {
namespace {

constexpr std::uint32_t kFlashWindow = sim::kFlashBase2Mb;

TEST(BoardState, CarriesTheFlashRamTimeAndTheRunningHandlerIntoANewBoard) {
  TrapHost before;
  ConnectPlan plan;
  plan.image = BuiltTrapBytes();
  ASSERT_TRUE(sim::kJtiptrTrapLowest <= before.Connect(plan));
  before.Erase(kFlashWindow);
  ASSERT_TRUE(before.Poll(1000));
  before.board.WriteTargetByte(0x80008000, 0x5C);  // RAM the trap handler does not use
  const std::vector<std::uint8_t> state = before.board.SaveState();

  TrapHost after;
  std::string why;
  ASSERT_TRUE(after.board.LoadState(state, why)) << why;
  EXPECT_EQ(after.board.Flash(), before.board.Flash());
  EXPECT_EQ(after.board.ReadTargetByte(0x80008000), 0x5C);
  EXPECT_EQ(after.board.NowNs(), before.board.NowNs());
  EXPECT_TRUE(after.board.TrapRunning());
  EXPECT_EQ(after.board.Cpu().Iptr(), before.board.Cpu().Iptr());
  EXPECT_EQ(after.board.Cpu().Wptr(), before.board.Cpu().Wptr());
  EXPECT_EQ(after.board.Cpu().Areg(), before.board.Cpu().Areg());
  EXPECT_EQ(after.board.Cpu().Executed(), before.board.Cpu().Executed());
  EXPECT_EQ(after.board.Chip().Name(), before.board.Chip().Name());
  EXPECT_EQ(after.board.LatchedTrapWptr(), before.board.LatchedTrapWptr());
  EXPECT_EQ(after.board.TrapStarts(), 1u);
  // The handler that runs on takes the next command as the first board would have.
  const std::vector<std::uint8_t> data(16, 0x3C);
  after.Program(kFlashWindow, data, kFlashWindow);
  ASSERT_TRUE(after.Poll(1000));
  EXPECT_EQ(after.board.ReadTargetByte(kFlashWindow + 15), 0x3C);
  EXPECT_TRUE(after.board.Violations().empty());
}

TEST(BoardState, CarriesAChipInTheMiddleOfAnErase) {
  sim::BoardConfig typical;
  typical.flash_timing = sim::FlashTimingPreset::kTypical;
  TrapHost before(typical);
  ConnectPlan plan;
  plan.image = BuiltTrapBytes();
  before.Connect(plan);
  before.Erase(sim::kTrapWindow1Mb);
  ASSERT_EQ(before.Poll(100), std::nullopt);
  const std::uint64_t busy_until = before.board.Chip().BusyUntil();
  ASSERT_NE(busy_until, 0u);

  TrapHost after(typical);
  std::string why;
  ASSERT_TRUE(after.board.LoadState(before.board.SaveState(), why)) << why;
  EXPECT_EQ(after.board.Chip().BusyUntil(), busy_until);
  EXPECT_FALSE(after.board.Chip().InReadArray());
}

TEST(BoardState, KeepsAHaltedCpuHalted) {
  TrapHost before;
  before.WriteWord(sim::kRegCpuControl, sim::kCpuControlHalt);
  ASSERT_TRUE(before.board.CpuHalted());
  TrapHost after;
  std::string why;
  ASSERT_TRUE(after.board.LoadState(before.board.SaveState(), why)) << why;
  EXPECT_TRUE(after.board.CpuHalted());
  EXPECT_EQ(after.ReadWord(sim::kRegCpuControl), sim::kCpuControlHalt);
}

struct BadStateCase {
  const char* name;
  std::vector<std::uint8_t> (*bytes)(const std::vector<std::uint8_t>& good);
  const char* why;
};

// A good state with the byte at `at` replaced by `value`.
template <std::size_t at, std::uint8_t value>
std::vector<std::uint8_t> WithByte(const std::vector<std::uint8_t>& good) {
  std::vector<std::uint8_t> other = good;
  other[at] = value;
  return other;
}

class BoardStateRefuses : public ::testing::TestWithParam<BadStateCase> {};

TEST_P(BoardStateRefuses, BytesThatAreNoSuchStateAndLeavesTheBoardAsItWas) {
  TrapHost source;
  source.board.WriteTargetByte(0x80008000, 0x77);
  const std::vector<std::uint8_t> good = source.board.SaveState();
  TrapHost target;
  const std::vector<std::uint8_t> flash_before = target.board.Flash();
  std::string why;
  EXPECT_FALSE(target.board.LoadState(GetParam().bytes(good), why));
  EXPECT_EQ(why, GetParam().why);
  EXPECT_EQ(target.board.Flash(), flash_before);
  EXPECT_EQ(target.board.ReadTargetByte(0x80008000), 0x00);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, BoardStateRefuses,
    ::testing::Values(
        BadStateCase{"Nothing",
                     [](const std::vector<std::uint8_t>&) { return std::vector<std::uint8_t>{}; },
                     "it is not the state of a simulated board"},
        BadStateCase{"SomethingElse",
                     [](const std::vector<std::uint8_t>& good) {
                       std::vector<std::uint8_t> other = good;
                       other[0] = 'X';
                       return other;
                     },
                     "it is not the state of a simulated board"},
        BadStateCase{"CutShort",
                     [](const std::vector<std::uint8_t>& good) {
                       return std::vector<std::uint8_t>(good.begin(), good.end() - 1);
                     },
                     "it ends too early"},
        // The magic is 16 bytes, the version 4; then the board's time (8), the flash base
        // (4), a yes-or-no (1).
        BadStateCase{"OfAnOlderVersion", &WithByte<16, 1>,
                     "it was saved by an older simulated board (state version 1; this one keeps "
                     "2): delete it to start with a new board"},
        BadStateCase{"OfANewerVersion", &WithByte<16, 3>,
                     "it was saved by a newer simulated board (state version 3; this one keeps "
                     "2): delete it to start with a new board"},
        BadStateCase{"AYesOrNoAboveOne", &WithByte<32, 2>, "a yes-or-no field holds 2"},
        BadStateCase{"WithMoreBehind",
                     [](const std::vector<std::uint8_t>& good) {
                       std::vector<std::uint8_t> longer = good;
                       longer.push_back(0);
                       return longer;
                     },
                     "it goes on past its end"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardState, OfAnotherFlashChipIsRefusedWithItsName) {
  sim::Board source;
  std::vector<std::uint8_t> state = source.SaveState();
  constexpr std::size_t kNameAt = 37;  // after the time, the layout and the name's length
  state[kNameAt] = 'x';
  std::string other(source.Chip().Name());
  other[0] = 'x';
  sim::Board target;
  std::string why;
  EXPECT_FALSE(target.LoadState(state, why));
  EXPECT_EQ(why, "it holds a board with another flash chip (" + other + ")");
}

TEST(StateReader, RefusesAFieldOfAnotherLength) {
  sim::StateWriter out;
  out.Bytes(std::vector<std::uint8_t>(3, 0xAA));
  sim::StateReader in(out.Result());
  EXPECT_TRUE(in.Bytes(4).empty());
  EXPECT_EQ(in.Why(), "a field of 3 bytes where 4 belong");
}

TEST(BoardState, OfAnotherFlashLayoutIsRefused) {
  sim::BoardConfig one_mb;
  one_mb.flash_layout = sim::FlashLayout::k1Mb;
  const std::vector<std::uint8_t> state = sim::Board(one_mb).SaveState();
  sim::Board two_mb;
  std::string why;
  EXPECT_FALSE(two_mb.LoadState(state, why));
  EXPECT_EQ(why, "it holds a board with another flash layout");
}

}  // namespace
}  // namespace sim_test
