// Both links' clocks on the simulated board under its fault settings: the board checks what a
// real target would (TMS and TDI set up before each rising edge, every stop bit a 0), the same
// bytes arrive whichever link sent them, and the checked link sends its bytes back to back at
// one write per edge.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "tests/support/sim_rig.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using debuglink::LinkMode;

constexpr std::uint32_t kRam = 0x80000000;

struct FaultCase {
  const char* name;
  std::function<void(sim::Board&)> fault;
};

struct LinkCase {
  FaultCase fault;
  LinkMode mode;
};

class LinkClocksOnBoard : public ::testing::TestWithParam<LinkCase> {
 protected:
  LinkClocksOnBoard() {
    rig.state.link.Mode = GetParam().mode;
    GetParam().fault.fault(board());
    rig.state.tap.JtagInit(rig.ui);
  }
  debuglink::DebugLink& link() { return rig.state.link; }
  sim::Board& board() { return rig.board(); }
  testing_support::SimRig rig;
};

TEST_P(LinkClocksOnBoard, WritesAndReadsArriveWholeWithNothingTheBoardObjectsTo) {
  const sim::BoardCounters before = board().Counters();
  const Bytes odd{0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
  EXPECT_EQ(link().PokeBlock(kRam + 0x40, odd.data(), 5), 5);
  EXPECT_TRUE(link().PokeWord(kRam + 0x80, 0xCAFEF00D));
  Bytes data(1000);
  std::iota(data.begin(), data.end(), 3);
  EXPECT_EQ(link().PokeBytes(kRam + 0x400, data.data(), 1000), 1000u);

  Bytes back(debuglink::kMaxBlock, 0xEE);
  const std::int32_t n = link().PeekBlock(kRam + 0x400, back.data());
  ASSERT_GT(n, 0);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + n), Bytes(data.begin(), data.begin() + n));
  std::uint32_t word = 0;
  EXPECT_TRUE(link().PeekWord(0x3000, word));
  EXPECT_EQ(word, sim::kCpuCheckValue);

  for (int i = 0; i < 5; ++i) EXPECT_EQ(board().ReadTargetByte(kRam + 0x40 + i), odd[i]) << i;
  EXPECT_EQ(board().ReadTargetWord(kRam + 0x80), 0xCAFEF00Du);
  for (std::uint32_t i = 0; i < 1000; ++i)
    ASSERT_EQ(board().ReadTargetByte(kRam + 0x400 + i), data[i]) << i;
  EXPECT_TRUE(board().Violations().empty());

  // The writes beyond two per clock: a setup byte wherever a clock's lines change on the exact
  // link (several per byte sent), on the checked one only where a clock could not know the
  // next clock's lines (the TAP walk into the debug register, the bare acknowledge, a drain or
  // a receive after a send, a send after a drain): a few per command.
  const sim::BoardCounters after = board().Counters();
  const std::uint64_t clocks = after.clocks - before.clocks;
  const std::uint64_t setup_writes = after.data_writes - before.data_writes - 2 * clocks;
  const std::uint64_t sent = after.bytes_received - before.bytes_received;
  constexpr std::uint64_t kCommands = 1 + 1 + 4 + 1 + 1;
  if (GetParam().mode == LinkMode::kChecked) {
    EXPECT_LE(setup_writes, 5 * kCommands);
  } else {
    EXPECT_GT(setup_writes, sent);
  }
}

const FaultCase kFaults[] = {
    {"EarlyAcknowledges", [](sim::Board&) {}},
    {"EarliestAcknowledges", [](sim::Board& b) { b.SetAckDelay(sim::kMinAckDelay); }},
    {"LateAcknowledges", [](sim::Board& b) { b.SetAckDelay(sim::kLateAckDelay); }},
    {"StraysAfterTheEntry", [](sim::Board& b) { b.SetStrayBytesPerEntry(3); }},
    {"StraysQueuedBetweenCommands", [](sim::Board& b) { b.QueueStrayBytes(2); }},
    {"ReplyDelay1500", [](sim::Board& b) { b.SetReplyDelay(1500); }},
    {"LateAcknowledgesAndAReplyDelay",
     [](sim::Board& b) {
       b.SetAckDelay(sim::kLateAckDelay);
       b.SetReplyDelay(700);
     }},
    {"Block4", [](sim::Board& b) { b.SetReplyBlock(sim::ReplyBlock::k4); }},
    {"Block64", [](sim::Board& b) { b.SetReplyBlock(sim::ReplyBlock::k64); }},
    {"Block252", [](sim::Board& b) { b.SetReplyBlock(sim::ReplyBlock::k252); }},
};

std::vector<LinkCase> BothLinks() {
  std::vector<LinkCase> cases;
  for (const FaultCase& f : kFaults)
    for (LinkMode mode : {LinkMode::kExact, LinkMode::kChecked}) cases.push_back({f, mode});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, LinkClocksOnBoard, ::testing::ValuesIn(BothLinks()),
                         [](const auto& info) {
                           return std::string(info.param.fault.name) +
                                  (info.param.mode == LinkMode::kExact ? "Exact" : "Checked");
                         });

// A block write's clocks on the board, after a clean command: the drain, the bare
// acknowledge, then the count, address and data bytes. The checked link's drain is the short
// one and its bytes follow each other without an idle bit; a late acknowledge adds its wait,
// whose first clock is the stop bit.
struct BackToBackCase {
  const char* name;
  int ack_delay;
  LinkMode mode;
  std::uint64_t drain_clocks;
  std::uint64_t clocks_per_byte;
};

class BackToBack : public ::testing::TestWithParam<BackToBackCase> {};

TEST_P(BackToBack, BlockWriteCostsItsBytesClocksAndNoMore) {
  const BackToBackCase& c = GetParam();
  testing_support::SimRig rig;
  rig.state.link.Mode = c.mode;
  rig.board().SetAckDelay(c.ack_delay);
  rig.state.tap.JtagInit(rig.ui);
  ASSERT_TRUE(rig.state.link.PokeWord(kRam, 1));  // enters the debug register, drains in full

  Bytes data(debuglink::kMaxPokeLength);
  std::iota(data.begin(), data.end(), 0x10);
  const std::uint64_t before = rig.board().Counters().clocks;
  ASSERT_EQ(rig.state.link.PokeBlock(kRam + 0x100, data.data(), debuglink::kMaxPokeLength),
            debuglink::kMaxPokeLength);
  const std::uint64_t clocks = rig.board().Counters().clocks - before;
  constexpr std::uint64_t kBareAck = 3;
  constexpr std::uint64_t kBytes = 1 + 4 + debuglink::kMaxPokeLength;
  EXPECT_EQ(clocks, c.drain_clocks + kBareAck + kBytes * c.clocks_per_byte);
  for (std::size_t i = 0; i < data.size(); ++i)
    ASSERT_EQ(rig.board().ReadTargetByte(kRam + 0x100 + static_cast<std::uint32_t>(i)), data[i]);
  EXPECT_TRUE(rig.board().Violations().empty());
}

constexpr auto kFullDrain = static_cast<std::uint64_t>(debuglink::kDefaultReceiveWaitLimit);
constexpr auto kShortDrain = static_cast<std::uint64_t>(debuglink::kShortDrainWait);

INSTANTIATE_TEST_SUITE_P(
    AckDelays, BackToBack,
    ::testing::Values(
        // Idle bit, 1, 1, d0..d7, stop; the late wait sees 0, 0, 1, 0 and one idle bit follows.
        BackToBackCase{"EarlyExact", sim::kEarlyAckDelay, LinkMode::kExact, kFullDrain, 12},
        BackToBackCase{"LateExact", sim::kLateAckDelay, LinkMode::kExact, kFullDrain, 16},
        // 1, 1, d0..d7, stop; the late wait's first clock is the stop bit, and the next byte's
        // first 1 follows its last.
        BackToBackCase{"EarlyChecked", sim::kEarlyAckDelay, LinkMode::kChecked, kShortDrain, 11},
        BackToBackCase{"LateChecked", sim::kLateAckDelay, LinkMode::kChecked, kShortDrain, 14}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
