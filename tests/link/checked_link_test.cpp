// The checked link's drains and its read again, on the simulated board: a drain is the short
// one only after a clean command on the same entry into the debug register, and whatever the
// board left queued, no stray is ever taken for a reply.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/sim_rig.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using debuglink::LinkMode;

constexpr std::uint32_t kRam = 0x80000000;
constexpr std::uint32_t kBlockAddress = kRam + 0x400;
constexpr std::int32_t kBlock = 4;  // the board answers every read with one word

enum class Drain { kShort, kFull };

const char* Name(Drain drain) {
  return drain == Drain::kShort ? "short" : "full";
}

class CheckedLink : public ::testing::Test {
 public:
  explicit CheckedLink(LinkMode mode = LinkMode::kChecked) {
    rig.state.link.Mode = mode;
    board().SetReplyBlock(sim::ReplyBlock::k4);
    for (std::uint32_t i = 0; i < kBlock; ++i)
      board().WriteTargetByte(kBlockAddress + i, static_cast<std::uint8_t>(0xB0 + i));
    rig.state.tap.JtagInit(rig.ui);
  }
  debuglink::DebugLink& link() { return rig.state.link; }
  sim::Board& board() { return rig.board(); }

  // A read of the word block, which must come back as memory holds it: a stray taken for the
  // length byte or for data would show. Returns the drain it began with: only a full one gives
  // a whole start wait of clocks.
  Drain CheckedRead(bool again = false) {
    const std::uint64_t before = board().Counters().clocks;
    Bytes got(debuglink::kMaxBlock, 0xEE);
    const std::int32_t n = again ? link().PeekBlockAgain(kBlockAddress, got.data())
                                 : link().PeekBlock(kBlockAddress, got.data());
    EXPECT_EQ(n, kBlock);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + kBlock), (Bytes{0xB0, 0xB1, 0xB2, 0xB3}));
    const std::uint64_t clocks = board().Counters().clocks - before;
    return clocks >= static_cast<std::uint64_t>(debuglink::kDefaultReceiveWaitLimit)
               ? Drain::kFull
               : Drain::kShort;
  }

  testing_support::SimRig rig;
};

struct DrainCase {
  const char* name;
  std::function<void(CheckedLink&)> before;  // what the link went through just before
  // The drains of the next reads. A drain that found bytes leaves its command unclean, so the
  // one after it is full too.
  std::vector<Drain> drains;
};

class DrainAfter : public CheckedLink, public ::testing::WithParamInterface<DrainCase> {};

TEST_P(DrainAfter, IsShortOnlyAfterACleanCommandAndNeverTakesAStrayForAReply) {
  const DrainCase& c = GetParam();
  c.before(*this);
  for (std::size_t read = 0; read < c.drains.size(); ++read)
    EXPECT_STREQ(Name(CheckedRead()), Name(c.drains[read])) << "read " << read;
  EXPECT_TRUE(board().Violations().empty());
}

constexpr Drain kShort = Drain::kShort;
constexpr Drain kFull = Drain::kFull;

void CleanRead(CheckedLink& t) {
  t.CheckedRead();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DrainAfter,
    ::testing::Values(
        // The first command after an entry drains what the entry left.
        DrainCase{"AnEntryWithStrays",
                  [](CheckedLink& t) { t.board().SetStrayBytesPerEntry(3); },
                  {kFull, kFull, kShort}},
        DrainCase{"ACleanRead", &CleanRead, {kShort, kShort}},
        DrainCase{"ACleanWrite",
                  [](CheckedLink& t) {
                    CleanRead(t);
                    EXPECT_TRUE(t.link().PokeWord(kRam, 0x01020304));
                  },
                  {kShort, kShort}},
        // A byte in a short drain makes it the full one, and its command unclean.
        DrainCase{"ACleanReadThatLeftStrays",
                  [](CheckedLink& t) {
                    CleanRead(t);
                    t.board().QueueStrayBytes(2);
                  },
                  {kFull, kFull, kShort}},
        // One stray: the short drain finds it and the full drain after it nothing, and still
        // its command is unclean.
        DrainCase{"ACleanReadThatLeftOneStray",
                  [](CheckedLink& t) {
                    CleanRead(t);
                    t.board().QueueStrayBytes(1);
                  },
                  {kFull, kFull, kShort}},
        // A drain that gave up on 1025 strays took them all: the command after it finds none,
        // and drains in full all the same.
        DrainCase{"ADrainThatGaveUp",
                  [](CheckedLink& t) {
                    CleanRead(t);
                    t.board().QueueStrayBytes(debuglink::kPeekDrainCalls + 1);
                    std::uint8_t buffer[debuglink::kMaxBlock];
                    EXPECT_EQ(t.link().PeekBlock(kBlockAddress, buffer), 0);
                  },
                  {kFull, kShort}},
        // Unclean with nothing queued: still the full drain.
        DrainCase{"ATruncatedReply",
                  [](CheckedLink& t) {
                    CleanRead(t);
                    t.board().CutReplyAfter(2);
                    std::uint8_t buffer[debuglink::kMaxBlock];
                    EXPECT_EQ(t.link().PeekBlock(kBlockAddress, buffer), 0);
                    t.board().ClearReplyCutOff();
                  },
                  {kFull, kShort}},
        DrainCase{"ATruncatedReplyAndStrays",
                  [](CheckedLink& t) {
                    CleanRead(t);
                    t.board().CutReplyAfter(2);
                    std::uint8_t buffer[debuglink::kMaxBlock];
                    EXPECT_EQ(t.link().PeekBlock(kBlockAddress, buffer), 0);
                    t.board().ClearReplyCutOff();
                    t.board().QueueStrayBytes(3);
                  },
                  {kFull, kFull, kShort}},
        // The board takes the read all the same: the rest of its reply is still queued.
        DrainCase{"ADroppedAcknowledgeOfARead",
                  [](CheckedLink& t) {
                    CleanRead(t);
                    t.board().DropAckAt(0);
                    std::uint8_t buffer[debuglink::kMaxBlock];
                    EXPECT_EQ(t.link().PeekBlock(kBlockAddress, buffer), 0);
                  },
                  {kFull, kFull, kShort}},
        DrainCase{"ADroppedAcknowledgeOfAWrite",
                  [](CheckedLink& t) {
                    CleanRead(t);
                    t.board().DropAckAt(1);
                    EXPECT_FALSE(t.link().PokeWord(kRam, 0x01020304));
                  },
                  {kFull, kShort}},
        // Leaving the debug register for IDCODE and entering it again is a new entry.
        DrainCase{"AnIdcodeScanBetween",
                  [](CheckedLink& t) {
                    CleanRead(t);
                    EXPECT_EQ(t.rig.state.tap.ReadIdcode(), sim::kDefaultIdcode);
                    t.board().SetStrayBytesPerEntry(2);
                  },
                  {kFull, kFull, kShort}},
        // A new entry is a full drain even when it left nothing queued: a byte the board had
        // ready may wait out a reply delay.
        DrainCase{"AnIdcodeScanBetweenAndNoStrays",
                  [](CheckedLink& t) {
                    CleanRead(t);
                    EXPECT_EQ(t.rig.state.tap.ReadIdcode(), sim::kDefaultIdcode);
                  },
                  {kFull, kShort}},
        // Whatever went before, a read again drains in full.
        DrainCase{"AReadAgain",
                  [](CheckedLink& t) {
                    CleanRead(t);
                    EXPECT_STREQ(Name(t.CheckedRead(true)), "full");
                  },
                  {kShort, kShort}}),
    [](const auto& info) { return std::string(info.param.name); });

class ExactLink : public CheckedLink {
 protected:
  ExactLink() : CheckedLink(LinkMode::kExact) {}
};

TEST_F(ExactLink, DrainsInFullBeforeEveryCommand) {
  CleanRead(*this);
  EXPECT_TRUE(link().PokeWord(kRam, 0x01020304));
  for (int read = 0; read < 3; ++read) EXPECT_STREQ(Name(CheckedRead()), "full") << read;
}

TEST_F(CheckedLink, AReadAgainReleasesABoardLeftWaitingForAnAcknowledgeThatWasLost) {
  CleanRead(*this);
  // The board's length byte is acknowledged, its first data byte's acknowledge is lost: the
  // board waits for it, and sends nothing more, whatever is asked.
  board().LoseHostAckAt(1);
  std::uint8_t buffer[debuglink::kMaxBlock];
  for (int read = 0; read < 2; ++read) EXPECT_EQ(link().PeekBlock(kBlockAddress, buffer), 0);
  EXPECT_STREQ(Name(CheckedRead(true)), "full");
  // That drain took the reply the board still held: the next one is full too.
  EXPECT_STREQ(Name(CheckedRead()), "full");
  EXPECT_STREQ(Name(CheckedRead()), "short");
}

}  // namespace
