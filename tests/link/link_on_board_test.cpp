// The debug link and memory commands against the simulated board, faults included.
#include <gtest/gtest.h>

#include <numeric>

#include "tests/support/sim_rig.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::SimRig;

constexpr std::uint32_t kRam = 0x80000000;

class LinkOnBoard : public ::testing::Test {
 protected:
  LinkOnBoard() { rig.state.tap.JtagInit(rig.ui); }
  debuglink::DebugLink& link() { return rig.state.link; }
  sim::Board& board() { return rig.board(); }
  SimRig rig;
};

class RoundTrip : public LinkOnBoard, public ::testing::WithParamInterface<sim::ReplyBlock> {};

TEST_P(RoundTrip, WordsAndBlocksComeBackAsWritten) {
  board().SetReplyBlock(GetParam());
  const int block = static_cast<int>(GetParam());

  ASSERT_TRUE(link().PokeWord(kRam + 0x100, 0xA1B2C3D4));
  std::uint32_t word = 0;
  ASSERT_TRUE(link().PeekWord(kRam + 0x100, word));
  EXPECT_EQ(word, 0xA1B2C3D4u);
  EXPECT_EQ(board().ReadTargetWord(kRam + 0x100), 0xA1B2C3D4u);

  Bytes data(252);
  std::iota(data.begin(), data.end(), 7);
  ASSERT_EQ(link().PokeBlock(kRam + 0x200, data.data(), 252), 252);
  Bytes back(debuglink::kMaxBlock, 0);
  ASSERT_EQ(link().PeekBlock(kRam + 0x200, back.data()), block);
  const int compared = std::min(block, 252);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + compared),
            Bytes(data.begin(), data.begin() + compared));

  // The flash as the board holds it, at the window's very end.
  ASSERT_EQ(link().PeekBlock(0x80000000 - 4, back.data()), block);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], board().ReadTargetByte(0x80000000 - 4 + i)) << i;
  EXPECT_TRUE(board().Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, RoundTrip,
                         ::testing::Values(sim::ReplyBlock::k256, sim::ReplyBlock::k252,
                                           sim::ReplyBlock::k64, sim::ReplyBlock::k4),
                         [](const auto& info) {
                           return "Block" + std::to_string(static_cast<int>(info.param));
                         });

struct StrayCase {
  const char* name;
  std::uint32_t stray;
  bool read_goes_on;
  bool write_goes_on;
};

class StrayBytes : public LinkOnBoard, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(StrayBytes, AreDrainedUpToTheBoundThenTheCommandGivesUpUnsent) {
  const auto& c = GetParam();
  board().SetStrayBytesPerEntry(c.stray);
  std::uint8_t buffer[debuglink::kMaxBlock];
  EXPECT_EQ(link().PeekBlock(0x3000, buffer) > 0, c.read_goes_on);
  EXPECT_EQ(board().Commands().size(), c.read_goes_on ? 1u : 0u);

  board().ClearRecords();
  rig.state.tap.JtagInit(rig.ui);  // a new entry into the debug register brings new strays
  EXPECT_EQ(link().PokeWord(kRam, 0x12345678), c.write_goes_on);
  EXPECT_EQ(board().Commands().size(), c.write_goes_on ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Counts, StrayBytes,
                         ::testing::Values(StrayCase{"S1022", 1022, true, true},
                                           StrayCase{"S1023", 1023, true, false},
                                           StrayCase{"S1024", 1024, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DeadLineCase {
  const char* name;
  sim::TdoFault fault;
};

class DeadLine : public LinkOnBoard, public ::testing::WithParamInterface<DeadLineCase> {};

TEST_P(DeadLine, EveryCommandFails) {
  board().SetTdoFault(GetParam().fault);
  std::uint8_t buffer[debuglink::kMaxBlock];
  std::uint32_t word = 1;
  const Bytes data{1, 2, 3, 4};
  EXPECT_EQ(link().PeekBlock(0x3000, buffer), 0);
  EXPECT_FALSE(link().PeekWord(0x3000, word));
  EXPECT_EQ(word, 0u);
  EXPECT_FALSE(link().PokeWord(kRam, 1));
  EXPECT_EQ(link().PokeBlock(kRam, data.data(), 4), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, DeadLine,
                         ::testing::Values(DeadLineCase{"StuckLow", sim::TdoFault::kStuckLow},
                                           DeadLineCase{"StuckHigh", sim::TdoFault::kStuckHigh}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkOnBoard, StuckHighTdoSendsNothingAfterTheDrain) {
  board().SetTdoFault(sim::TdoFault::kStuckHigh);
  EXPECT_FALSE(link().PokeWord(kRam, 1));
  board().SetTdoFault(sim::TdoFault::kNone);
  EXPECT_TRUE(board().Commands().empty());
  EXPECT_EQ(board().ReadTargetWord(kRam), 0u);
}

TEST_F(LinkOnBoard, DroppedAcknowledgeFailsTheWriteAndTheNextCommandStillWorks) {
  board().DropAckAt(2);  // the second address byte of the word write
  EXPECT_FALSE(link().PokeWord(kRam, 0x11111111));
  std::uint32_t word = 0;
  EXPECT_TRUE(link().PeekWord(0x3000, word));
  EXPECT_EQ(word, sim::kCpuCheckValue);
}

TEST_F(LinkOnBoard, CutOffReplyFailsAndTheBufferHoldsWhatCame) {
  for (std::uint32_t k : {0u, 5u}) {
    SCOPED_TRACE(k);
    board().CutReplyAfter(k);
    Bytes buffer(debuglink::kMaxBlock, 0xEE);
    EXPECT_EQ(link().PeekBlock(0x7FF00000, buffer.data()), 0);
    for (std::uint32_t i = 0; i < k; ++i)
      EXPECT_EQ(buffer[i], board().ReadTargetByte(0x7FF00000 + i));
    EXPECT_EQ(buffer[k], 0xEE);
    board().ClearReplyCutOff();
  }
}

TEST_F(LinkOnBoard, EndlessAcknowledgesEndWithinTheBound) {
  board().SetEndlessAcks(true);
  std::uint8_t buffer[debuglink::kMaxBlock];
  const auto before = board().Counters().clocks;
  EXPECT_EQ(link().PeekBlock(0x3000, buffer), 0);
  const auto clocks = board().Counters().clocks - before;
  // Three bounded start waits (the drain's, the length byte's, the one data receive) and the
  // request's five sends, whose acknowledges the stream seems to give.
  constexpr std::uint64_t kBoundedWait = 64ull * debuglink::kDefaultReceiveWaitLimit;
  EXPECT_GE(clocks, 3 * kBoundedWait);
  EXPECT_LE(clocks, 3 * kBoundedWait + 5 * 12 + 32);
}

TEST_F(LinkOnBoard, OddLengthBlockWriteLeavesTheLinkInStep) {
  const Bytes data{0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
  ASSERT_EQ(link().PokeBlock(kRam + 0x40, data.data(), 5), 5);
  ASSERT_TRUE(link().PokeWord(kRam + 0x80, 0xCAFEF00D));
  EXPECT_EQ(board().ReadTargetWord(kRam + 0x80), 0xCAFEF00Du);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(board().ReadTargetByte(kRam + 0x40 + i), data[i]);
  EXPECT_EQ(board().ReadTargetByte(kRam + 0x45), 0);
  EXPECT_TRUE(board().Violations().empty());
  ASSERT_EQ(board().Commands().size(), 2u);
  EXPECT_EQ(board().Commands()[0].length, 8u);
}

struct PokeBytesCase {
  const char* name;
  std::uint32_t length;
  std::vector<std::uint32_t> blocks;  // the count bytes of the block writes, in order
};

class PokeBytes : public LinkOnBoard, public ::testing::WithParamInterface<PokeBytesCase> {};

// Longer transfers go as block writes of at most 252 bytes, one after the other; a last one
// of a length that is no multiple of 4 is padded to a word.
TEST_P(PokeBytes, CutsTheBytesIntoBlocksOfAtMost252) {
  const PokeBytesCase& c = GetParam();
  Bytes data(c.length);
  std::iota(data.begin(), data.end(), 1);
  EXPECT_EQ(link().PokeBytes(kRam + 0x400, data.data(), c.length), c.length);
  std::vector<std::uint32_t> blocks;
  std::uint32_t expected_address = kRam + 0x400;
  for (const sim::DecodedCommand& command : board().Commands()) {
    EXPECT_EQ(command.address, expected_address);
    blocks.push_back(command.length);
    expected_address += command.length;
  }
  EXPECT_EQ(blocks, c.blocks);
  for (std::uint32_t i = 0; i < c.length; ++i)
    ASSERT_EQ(board().ReadTargetByte(kRam + 0x400 + i), data[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Lengths, PokeBytes,
                         ::testing::Values(PokeBytesCase{"AThousand", 1000, {252, 252, 252, 244}},
                                           PokeBytesCase{"OneMoreThanABlock", 256, {252, 4}},
                                           PokeBytesCase{"NotAWholeWord", 5, {8}},
                                           PokeBytesCase{
                                               "APiece",
                                               4096,
                                               {252, 252, 252, 252, 252, 252, 252, 252, 252, 252,
                                                252, 252, 252, 252, 252, 252, 64}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkOnBoard, PokeBytesStopsAtTheFirstBlockThatFails) {
  Bytes data(1000, 0x11);
  // Five bytes open each block write (count, address): byte 0 of the second one is 257 + 5.
  board().DropAckAt(257 + 5);
  EXPECT_EQ(link().PokeBytes(kRam, data.data(), 1000), 252u);
  // Nothing went out after the byte that was not acknowledged.
  EXPECT_EQ(board().Counters().bytes_received, 257u + 5u + 1u);
}

TEST_F(LinkOnBoard, PokeBytesAsksBeforeEachBlockWhetherToGoOn) {
  Bytes data(1000, 0x11);
  int asked = 0;
  EXPECT_EQ(link().PokeBytes(kRam, data.data(), 1000, [&asked] { return ++asked < 3; }), 504u);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(board().Commands().size(), 2u);
}

}  // namespace
