// The wait for a command of our own handler: it goes on while the progress word moves, reads at
// an interval with the host asleep in between, gives up only once the progress stood still past
// the bound, and ends at once on the handler's done or failure word. Time passes only through the
// host's sleeps, so every case is exact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/handler_wait.h"
#include "board/our_handler.h"
#include "tests/support/played_handler.h"

namespace {

using board::HandlerEnd;
using board::TrapMailbox;
using handler_testing::PlayedHandler;

constexpr std::uint32_t kCommand = board::TrapCmdErase;
constexpr std::uint32_t kIntervalMs = 50;
constexpr std::uint32_t kStallMs = 3000;
constexpr std::uint32_t kFailAddress = 0x7FE10000;

// From `at` ms on, the command word and the progress word read so.
struct Step {
  std::uint32_t at;
  std::uint32_t word;
  std::uint32_t progress;
};

struct WaitCase {
  const char* name;
  std::vector<Step> course;
  HandlerEnd end;
  // The progress values the wait passed on, in order; not the one the done word came with.
  std::vector<std::uint32_t> reported;
  std::uint32_t last_move;  // kStalled: when the progress last moved
};

constexpr std::uint32_t Busy() {
  return board::HandlerBusyWord(kCommand);
}
constexpr std::uint32_t Done() {
  return board::HandlerDoneWord(kCommand);
}

class HandlerWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(HandlerWait, GoesOnWhileTheProgressMovesAndEndsAsTheHandlerSays) {
  const WaitCase& c = GetParam();
  PlayedHandler board;
  board.Start();
  board.PutMailbox(TrapMailbox::Command, kCommand);  // as the host left it
  board.PutMailbox(TrapMailbox::Progress, 0);        // the last command's count
  board.PutMailbox(TrapMailbox::FailAddress, kFailAddress);
  board.Attach();
  // The course's times count from the wait's start.
  const std::uint32_t start = board.ticks.now;
  const std::uint64_t slept_before = board.ticks.slept;
  std::size_t next = 0;
  board.ticks.on_time = [&](std::uint32_t now) {
    for (; next < c.course.size() && c.course[next].at <= now - start; ++next) {
      board.PutMailbox(TrapMailbox::Command, c.course[next].word);
      board.PutMailbox(TrapMailbox::Progress, c.course[next].progress);
    }
  };
  board.ticks.on_time(start);  // what the course says from its start on
  std::vector<std::uint32_t> reported;
  const board::HandlerWaitResult wait = board::WaitOurHandler(
      board.state.link, board.ticks, handler_testing::kWptr, kCommand, {kIntervalMs, kStallMs},
      [&reported](std::uint32_t p) { reported.push_back(p); });
  EXPECT_EQ(wait.end, c.end);
  EXPECT_EQ(reported, c.reported);
  if (c.end == HandlerEnd::kFailed) {
    EXPECT_EQ(wait.cause, board::HandlerCause::kEraseNotDone);
    EXPECT_EQ(wait.fail_address, kFailAddress);
  }
  if (c.end == HandlerEnd::kStalled) {
    // Given up at the first read past the bound, not before and not much later.
    const std::uint32_t still = board.ticks.now - start - c.last_move;
    EXPECT_GT(still, kStallMs);
    EXPECT_LE(still, kStallMs + 2 * kIntervalMs);
  }
  // Every pass but the last slept the interval, and nothing else slept.
  EXPECT_EQ((board.ticks.slept - slept_before) % kIntervalMs, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Courses, HandlerWait,
    ::testing::Values(
        WaitCase{"BlockByBlockToTheEnd",
                 {{10, Busy(), 0}, {1000, Busy(), 1}, {2000, Busy(), 2}, {2500, Done(), 3}},
                 HandlerEnd::kDone,
                 {1, 2},
                 0},
        // Each block takes nearly as long as the bound allows: the wait keeps going.
        WaitCase{"SlowButMoving",
                 {{10, Busy(), 0},
                  {2950, Busy(), 1},
                  {5900, Busy(), 2},
                  {8850, Busy(), 3},
                  {11800, Done(), 4}},
                 HandlerEnd::kDone,
                 {1, 2, 3},
                 0},
        WaitCase{
            "StandsStill", {{10, Busy(), 0}, {1000, Busy(), 1}}, HandlerEnd::kStalled, {1}, 1000},
        // Never taken: the command word stays as the host wrote it, and nothing counts.
        WaitCase{"NeverTaken", {}, HandlerEnd::kStalled, {}, 0},
        // The count the last command left, until this one sets it back to 0.
        WaitCase{"TheLastCommandsCountFirst",
                 {{0, kCommand, 19}, {100, Busy(), 0}, {1000, Busy(), 1}, {1500, Done(), 2}},
                 HandlerEnd::kDone,
                 {0, 1},
                 0},
        // Taken, its busy word overwritten by the last bytes of the host's own write of the
        // command: the count still shows the handler at work.
        WaitCase{"BusyWordLostUnderTheHostsWrite",
                 {{2000, kCommand, 1}, {4000, kCommand, 2}, {6000, kCommand, 3}, {7000, Done(), 4}},
                 HandlerEnd::kDone,
                 {1, 2, 3},
                 0},
        WaitCase{"FailsAtABlock",
                 {{10, Busy(), 0},
                  {1000, Busy(), 1},
                  {1500, board::HandlerFailedWord(kCommand, trap_layout::CauseEraseNotDone), 1}},
                 HandlerEnd::kFailed,
                 {1},
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandlerWaitBounds, FollowTheChipsOwnTimesWithMargin) {
  program::FlashFindings slow;
  slow.erase_timeout_ms = 16384;  // 2^10 ms typical, 2^4 times that at most
  slow.program_timeout_us = 3000;
  EXPECT_EQ(board::EraseBounds(slow).stall_ms, 2 * 16384u + 1000);
  EXPECT_EQ(board::ProgramBounds(slow).stall_ms, 2 * 3u + 1000);
  // Not known: generous defaults.
  EXPECT_EQ(board::EraseBounds(std::nullopt).stall_ms, board::kEraseStallDefaultMs);
  EXPECT_EQ(board::ProgramBounds(program::FlashFindings{}).stall_ms, board::kProgramStallDefaultMs);
}

// A piece's count is read only now and then: a piece that is done soon costs no reads of it
// beyond the first, and one that hangs is still given up.
TEST(HandlerWait, ReadsTheCountOnlyAsOftenAsItsBoundAsks) {
  for (const bool hangs : {false, true}) {
    SCOPED_TRACE(hangs ? "hangs" : "done in 40 ms");
    PlayedHandler board;
    board.Start();
    board.PutMailbox(TrapMailbox::Command, Busy());
    board.Attach();
    const std::uint32_t start = board.ticks.now;
    board.ticks.on_time = [&](std::uint32_t now) {
      if (!hangs && now - start >= 40) board.PutMailbox(TrapMailbox::Command, Done());
    };
    board.boards.lpt1.ClearRecords();
    const board::HandlerWaitResult wait = board::WaitOurHandler(
        board.state.link, board.ticks, handler_testing::kWptr, kCommand, {1, 1000, 100});
    EXPECT_EQ(wait.end, hangs ? HandlerEnd::kStalled : HandlerEnd::kDone);
    int count_reads = 0;
    for (const sim::DecodedCommand& c : board.boards.lpt1.Commands())
      count_reads += c.address == handler_testing::kWptr + TrapMailbox::Progress;
    EXPECT_EQ(count_reads, hangs ? 11 : 1);  // at its start, then every 100 ms past 1000 ms
  }
}

TEST(HandlerWait, AStopBetweenTwoPassesEndsIt) {
  PlayedHandler board;
  board.Start();
  board.PutMailbox(TrapMailbox::Command, Busy());
  board.Attach();
  const std::uint64_t slept_before = board.ticks.slept;
  int passes = 0;
  const board::HandlerWaitResult wait =
      board::WaitOurHandler(board.state.link, board.ticks, handler_testing::kWptr, kCommand,
                            {kIntervalMs, kStallMs}, {}, [&passes] { return ++passes > 3; });
  EXPECT_EQ(wait.end, HandlerEnd::kStopped);
  EXPECT_EQ(board.ticks.slept - slept_before, 3 * kIntervalMs);
}

}  // namespace
