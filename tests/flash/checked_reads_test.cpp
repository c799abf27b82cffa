// The read loop's rules on the checked link, under bit errors the board injects into chosen
// replies: a dump keeps a block when two reads gave the same bytes on a quiet link and three
// once it has shown noise, a comparison when one read is as expected or two gave the same
// difference, and a link on which that never happens fails the command instead of passing a
// copy nobody confirmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "flash/block_reader.h"
#include "tests/support/sim_rig.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using debuglink::LinkMode;
using flash::ReadEnd;

constexpr std::uint32_t kBlocks = 3;
constexpr std::uint32_t kLength = kBlocks * debuglink::kMaxBlock;
constexpr std::uint8_t kOneBit = 0x01;  // the bit EachWrong inverts first
// A byte's acknowledges in a 256-byte reply: the length byte's is number 0.
constexpr std::uint64_t kAckOfDataByte10 = 11;
constexpr std::uint64_t kAcksPerRead = 257;  // the length byte and 256 data bytes

const char* EndName(ReadEnd end) {
  switch (end) {
    case ReadEnd::kComplete:
      return "complete";
    case ReadEnd::kFailed:
      return "failed";
    case ReadEnd::kNoisy:
      return "noisy";
    case ReadEnd::kStopped:
      break;
  }
  return "stopped";
}

// Replies are counted from the start of the loop: reply 0 is the first read of block 0.
using Fault = std::function<void(sim::Board&)>;

// Each of the replies `first`..`first + count - 1` with a different bit of bytes 3 and up wrong.
Fault EachWrong(std::uint64_t first, std::uint64_t count) {
  return [first, count](sim::Board& b) {
    for (std::uint64_t k = 0; k < count; ++k)
      b.CorruptReplyByte(first + k, static_cast<std::uint32_t>(3 + k / 8),
                         static_cast<std::uint8_t>(1U << (k % 8)));
  };
}

// Replies `first` and `first + 1` with the same bit wrong: two TDO errors at the same place of
// two reads, which the board's errors make about 2,000 x p x p times per block.
Fault SameErrorTwice(std::uint64_t first) {
  return [first](sim::Board& b) {
    b.CorruptReplyByte(first, 3, kOneBit);
    b.CorruptReplyByte(first + 1, 3, kOneBit);
  };
}

struct RuleCase {
  const char* name;
  LinkMode mode;
  Fault fault;
  bool compare;                    // a comparison (verify), else a dump (read)
  std::uint32_t expected_differs;  // a comparison expects this byte of block 0 other: 0 none
  const char* end;                 // how the loop ends
  int reads_of_block0;             // block reads the board decoded at the window's base
  std::uint32_t read_again;        // blocks read more often than planned
  std::uint32_t corrupted_kept;    // a byte of block 0 kept wrong (the reference link): 0 none
};

class ReadRule : public ::testing::TestWithParam<RuleCase> {
 protected:
  ReadRule() { rig.state.tap.JtagInit(rig.ui); }
  testing_support::SimRig rig;
};

TEST_P(ReadRule, KeepsOnlyWhatTwoReadsOrTheExpectationConfirm) {
  const RuleCase& c = GetParam();
  sim::Board& board = rig.board();
  rig.state.link.Mode = c.mode;
  const std::uint32_t base = board.FlashBase();
  const Bytes flash(board.Flash().begin(), board.Flash().begin() + kLength);
  Bytes expected = flash;
  if (c.expected_differs != 0) expected[c.expected_differs] ^= 0xFF;
  const flash::BlockExpected as_expected = [&](std::uint32_t at, const std::uint8_t* bytes,
                                               std::uint32_t n) {
    return std::equal(bytes, bytes + std::min(n, kLength - at), expected.begin() + at);
  };
  c.fault(board);

  Bytes buffer(kLength + flash::kImageSpare, 0);
  std::uint32_t offset = 0;
  flash::BlockTally tally;
  const ReadEnd end = flash::ReadBlocks(rig.state, rig.ui, base, kLength, buffer.data(), offset, {},
                                        c.compare ? as_expected : flash::BlockExpected{}, &tally);
  EXPECT_STREQ(EndName(end), c.end);
  EXPECT_EQ(rig.ReadsOf(base), c.reads_of_block0);
  if (end != ReadEnd::kComplete) {
    EXPECT_EQ(offset, 0u) << "nothing of the block counts as read";
    return;
  }
  EXPECT_EQ(tally.blocks, kBlocks);
  EXPECT_EQ(tally.read_again, c.read_again);
  Bytes kept(buffer.begin(), buffer.begin() + kLength);
  if (c.corrupted_kept != 0) kept[c.corrupted_kept] ^= kOneBit;
  // What is kept is the flash, not the expectation: a comparison finds a true difference.
  EXPECT_EQ(kept, flash);
  EXPECT_TRUE(board.Violations().empty());
}

const Fault kNone = [](sim::Board&) {};

// The counts are what the rule promises, written out: two reads of a block on a quiet link,
// three reads with the same bytes once it has shown noise, 16 reads at most; a comparison one
// read, three at most.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadRule,
    ::testing::Values(
        // A dump: two reads that agree while the link is quiet.
        RuleCase{"DumpTwoReadsAgree", LinkMode::kChecked, kNone, false, 0, "complete", 2, 0, 0},
        // The first difference marks the link noisy: this block and every later one want three.
        RuleCase{"DumpDisagreeThenAgree", LinkMode::kChecked, EachWrong(0, 1), false, 0, "complete",
                 4, 3, 0},
        RuleCase{"DumpTheSameErrorInTheFirstAndThirdRead", LinkMode::kChecked,
                 [](sim::Board& b) {
                   b.CorruptReplyByte(0, 3, kOneBit);
                   b.CorruptReplyByte(2, 3, kOneBit);
                 },
                 false, 0, "complete", 5, 3, 0},
        // What fooled the rule of two reads in a row: the read after a disagreement took the
        // same error as the one before it (--sim-tdo-errors 10,66: block 7FF86B08, byte 100).
        RuleCase{"DumpTheSameErrorInTheReadAfterADisagreement", LinkMode::kChecked,
                 SameErrorTwice(1), false, 0, "complete", 5, 3, 0},
        // And the two planned reads of a block the same error (30,9: block 7FF78A00, byte 57),
        // on a link that showed noise before: block 0's replies 0..3, block 1's from 4.
        RuleCase{"DumpTheSameErrorInBothPlannedReadsOnANoisyLink", LinkMode::kChecked,
                 [](sim::Board& b) {
                   EachWrong(0, 1)(b);
                   SameErrorTwice(4)(b);
                 },
                 false, 0, "complete", 4, 3, 0},
        // The acknowledge of a data byte is lost: the board waits for it, and only a read
        // again that begins with a bare acknowledge gets it to answer.
        RuleCase{"DumpFailedReadThenAgree", LinkMode::kChecked,
                 [](sim::Board& b) { b.LoseHostAckAt(kAckOfDataByte10); }, false, 0, "complete", 4,
                 3, 0},
        RuleCase{"DumpNeverAgrees", LinkMode::kChecked, EachWrong(0, 16), false, 0, "noisy", 16, 0,
                 0},
        // Reads that came back, then a last one that failed: still a noisy link, not a dead one.
        RuleCase{"DumpAnsweredThenFailed", LinkMode::kChecked,
                 [](sim::Board& b) {
                   EachWrong(0, 15)(b);
                   b.LoseHostAckAt(15 * kAcksPerRead + kAckOfDataByte10);
                 },
                 false, 0, "noisy", 16, 0, 0},
        RuleCase{"DumpEveryReadFails", LinkMode::kChecked,
                 [](sim::Board& b) { b.CutReplyAfter(16); }, false, 0, "failed", 16, 0, 0},
        // A comparison: one read as expected, or a difference two whole reads gave.
        RuleCase{"CompareAsExpected", LinkMode::kChecked, kNone, true, 0, "complete", 1, 0, 0},
        RuleCase{"CompareNoiseThenAsExpected", LinkMode::kChecked, EachWrong(0, 1), true, 0,
                 "complete", 2, 1, 0},
        RuleCase{"CompareFailedReadThenAsExpected", LinkMode::kChecked,
                 [](sim::Board& b) { b.LoseHostAckAt(kAckOfDataByte10); }, true, 0, "complete", 2,
                 1, 0},
        RuleCase{"CompareATrueDifference", LinkMode::kChecked, kNone, true, 5, "complete", 2, 1, 0},
        RuleCase{"CompareATrueDifferenceAndNoise", LinkMode::kChecked, EachWrong(0, 1), true, 5,
                 "complete", 3, 1, 0},
        RuleCase{"CompareNeverAgrees", LinkMode::kChecked, EachWrong(0, 3), true, 0, "noisy", 3, 0,
                 0},
        RuleCase{"CompareEveryReadFails", LinkMode::kChecked,
                 [](sim::Board& b) { b.CutReplyAfter(16); }, true, 0, "failed", 3, 0, 0},
        // The reference link reads every block once and takes it as it came.
        RuleCase{"ExactDumpTakesACorruptedCopy", LinkMode::kExact, EachWrong(0, 1), false, 0,
                 "complete", 1, 0, 3},
        RuleCase{"ExactComparisonTakesACorruptedCopy", LinkMode::kExact, EachWrong(0, 1), true, 0,
                 "complete", 1, 0, 3},
        RuleCase{"WindowReadFailsAtOnce", LinkMode::kExact,
                 [](sim::Board& b) { b.LoseHostAckAt(kAckOfDataByte10); }, false, 0, "failed", 1, 0,
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
