// The look every command on the checked link takes first: our own handler is believed to run
// only on its identity, its version and a heartbeat that moves; anything else is some other
// trap handler, or none, and costs a single read.
#include <gtest/gtest.h>

#include <string>

#include "board/handler_look.h"
#include "board/our_handler.h"
#include "tests/support/played_handler.h"

namespace {

using handler_testing::PlayedHandler;

struct LookCase {
  const char* name;
  std::uint32_t identity;
  std::uint32_t version;
  bool heartbeat;  // it moves
  bool ours;
};

class HandlerIdentity : public ::testing::TestWithParam<LookCase> {};

TEST_P(HandlerIdentity, IsOursOnlyWithItsIdentityVersionAndAMovingHeartbeat) {
  const LookCase& c = GetParam();
  PlayedHandler board;
  board.Start();
  board.beating = c.heartbeat;
  board.PutTable(trap_layout::TableIdentity, c.identity);
  board.PutTable(trap_layout::TableVersion, c.version);
  board.Attach();
  const board::HandlerLook look = board::LookAtHandler(board.state.link);
  EXPECT_EQ(look.ours, c.ours);
  EXPECT_FALSE(look.busy);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, HandlerIdentity,
    ::testing::Values(
        LookCase{"Running", board::kHandlerIdentity, board::kHandlerVersion, true, true},
        // A board that acts commands out without code, or a CPU that stopped: nothing beats.
        LookCase{"IdentityWithoutHeartbeat", board::kHandlerIdentity, board::kHandlerVersion, false,
                 false},
        // The file holds zeros where the running handler writes its identity.
        LookCase{"HeartbeatWithoutIdentity", 0, 0, true, false},
        LookCase{"AnotherHandlersWordThere", 0x12345678, board::kHandlerVersion, true, false},
        LookCase{"AnotherVersion", board::kHandlerIdentity, board::kHandlerVersion + 1, true,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandlerLook, OfAnyOtherHandlerIsOneReadAndNoneOnTheExactLink) {
  PlayedHandler board;
  board.Attach();
  board.boards.lpt1.ClearRecords();
  program::Outcome why;
  EXPECT_TRUE(board::LookBeforeCommand(board.state, why));
  EXPECT_FALSE(board.state.trap.OurHandler);
  const auto& commands = board.boards.lpt1.Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].address, board::HandlerTableAddress(trap_layout::TableIdentity));

  board.Start();
  board.Attach(debuglink::LinkMode::kExact);
  board.boards.lpt1.ClearRecords();
  EXPECT_TRUE(board::LookBeforeCommand(board.state, why));
  EXPECT_FALSE(board.state.trap.OurHandler);
  EXPECT_TRUE(board.boards.lpt1.Commands().empty());
}

TEST(HandlerLook, FindsABusyHandlerWithItsCommandAndProgress) {
  PlayedHandler board;
  board.Start();
  board.PutTable(trap_layout::TableState, trap_layout::StateBusy);
  board.PutMailbox(board::TrapMailbox::Command, board::HandlerBusyWord(board::TrapCmdErase));
  board.PutMailbox(board::TrapMailbox::Progress, 7);
  board.Attach();
  program::Outcome why;
  EXPECT_FALSE(board::LookBeforeCommand(board.state, why));
  EXPECT_EQ(why.failure, program::Failure::kHandlerBusy);
  EXPECT_EQ(why.value, board::HandlerBusyWord(board::TrapCmdErase));
  EXPECT_EQ(why.count, 7u);
  EXPECT_TRUE(board.state.trap.OurHandler);
}

// However much of the table a board's reply covers.
class HandlerFindings : public ::testing::TestWithParam<sim::ReplyBlock> {};

TEST_P(HandlerFindings, AreReadWholeFromTheTable) {
  PlayedHandler board;
  board.boards.lpt1.SetReplyBlock(GetParam());
  board.Start();
  const std::uint32_t regions = trap_layout::TableRegions;
  for (const auto& [offset, value] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {trap_layout::TableFindings, trap_layout::FindingsReady},
           {trap_layout::TableCommandSet, 2},
           {trap_layout::TableCfi, 1},
           {trap_layout::TableBusWidth, 2},
           {trap_layout::TableChipSize, 0x200000},
           {trap_layout::TableMaker, 0x01},
           {trap_layout::TableDevice, 0x22C4},
           {trap_layout::TableBlockCount, 35},
           {trap_layout::TableRegionCount, 2},
           {regions, 0},
           {regions + 4, 0x10000},
           {regions + 8, 31},
           {regions + 12, 0x1F0000},
           {regions + 16, 0x4000},
           {regions + 20, 4},
           {trap_layout::TableEraseTimeoutMs, 16384},
           {trap_layout::TableProgramTimeoutUs, 512},
       })
    board.PutTable(offset, value);
  board.Attach();
  const auto findings = board::ReadFindings(board.state.link);
  ASSERT_TRUE(findings);
  const program::FlashFindings& f = *findings;
  EXPECT_TRUE(f.usable);
  EXPECT_TRUE(f.cfi);
  EXPECT_EQ(f.chip_size, 0x200000u);
  EXPECT_EQ(f.device, 0x22C4u);
  EXPECT_EQ(f.regions[1].start, 0x1F0000u);
  EXPECT_EQ(f.regions[1].blocks, 4u);
  EXPECT_EQ(f.erase_timeout_ms, 16384u);
  // The whole chip, and its upper megabyte: 15 of the 64 KB blocks and the four at the top.
  EXPECT_EQ(program::BlocksFrom(f, 0x7FE00000), 35u);
  EXPECT_EQ(program::BlocksFrom(f, 0x7FF00000), 19u);
}

INSTANTIATE_TEST_SUITE_P(Replies, HandlerFindings,
                         ::testing::Values(sim::ReplyBlock::k256, sim::ReplyBlock::k64,
                                           sim::ReplyBlock::k4),
                         [](const auto& info) {
                           return "Of" + std::to_string(static_cast<int>(info.param)) + "Bytes";
                         });

}  // namespace
