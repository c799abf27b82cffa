// The board's time: the port's accesses and the host's sleeps pass on it, and the host's clock
// over it reads it in milliseconds.
#include <gtest/gtest.h>

#include <cstdint>

#include "sim/board.h"
#include "sim/board_ticks.h"
#include "sim/sim_port_driver.h"

namespace sim_test {
namespace {

TEST(BoardClock, EveryPortAccessTakesAMicrosecondAndNothingElsePasses) {
  sim::Board board;
  EXPECT_EQ(board.NowNs(), 0u);
  board.WriteData(0x0F);
  board.WriteData(0x0B);
  board.ReadStatus();
  EXPECT_EQ(board.NowNs(), 3 * sim::kPortAccessNs);
  board.Flash();
  board.ReadTargetWord(sim::kRamBase);
  EXPECT_EQ(board.NowNs(), 3 * sim::kPortAccessNs) << "looking at the board takes no time";
}

TEST(BoardTicks, ReadTheBoardsTimeInMillisecondsAndSleepByLettingItPass) {
  sim::Board board;
  sim::BoardTicks ticks(board);
  board.Wait(2 * sim::kNsPerMs + 999999);
  EXPECT_EQ(ticks.NowMs(), 2u) << "whole milliseconds, as the PC's counter";
  ticks.SleepMs(40);
  EXPECT_EQ(board.NowNs(), 42 * sim::kNsPerMs + 999999);
  for (int i = 0; i < 1000; ++i) board.ReadStatus();
  EXPECT_EQ(ticks.NowMs(), 43u) << "a thousand status reads are a millisecond";
}

TEST(BoardTicks, WrapAt32BitsAsThePcsCounterDoes) {
  sim::Board board;
  sim::BoardTicks ticks(board);
  board.Wait((std::uint64_t{1} << 32) * sim::kNsPerMs + 5 * sim::kNsPerMs);
  EXPECT_EQ(ticks.NowMs(), 5u);
}

TEST(SimBoards, EachKeepsItsOwnTime) {
  sim::SimBoards boards;
  boards.lpt1.ReadStatus();
  EXPECT_EQ(boards.lpt1.NowNs(), sim::kPortAccessNs);
  EXPECT_EQ(boards.lpt2.NowNs(), 0u);
}

}  // namespace
}  // namespace sim_test
