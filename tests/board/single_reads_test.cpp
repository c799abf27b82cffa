// The reads outside the block loops on the checked link: read again when they fail, and a
// value that decides something (a workspace pointer, a status that says done) believed only on
// two whole reads that agree; on the reference link, one read taken as it came.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "board/trap_interface.h"
#include "link/single_reads.h"
#include "tests/support/sim_rig.h"

namespace {

using debuglink::LinkMode;

constexpr std::uint32_t kAddress = 0x80000400;  // RAM: the word stays what the test put there
constexpr std::uint32_t kBusy = board::TrapCmdErase;
constexpr std::uint32_t kDone = board::TrapCmdErase | board::kTrapDoneBit;
// Acknowledges in a reply: the length byte's is number 0, the first data byte's number 1.
constexpr std::uint64_t kAckOfFirstDataByte = 1;

enum class Read { kAgainOnFailure, kConfirmed, kTrapStatus };

struct SingleReadCase {
  const char* name;
  Read read;
  LinkMode mode;
  bool noisy_before;   // the link has shown noise earlier in the run
  std::uint32_t word;  // in memory
  std::function<void(sim::Board&)> fault;
  const char* result;  // "read", "failed"; for the status "busy", "done", "failed"
  std::uint32_t got;   // the word the read gives
  int reads;           // block reads the board decoded
};

class SingleRead : public ::testing::TestWithParam<SingleReadCase> {
 protected:
  SingleRead() {
    rig.board().SetReplyBlock(sim::ReplyBlock::k4);
    rig.state.tap.JtagInit(rig.ui);
  }
  testing_support::SimRig rig;
};

const char* StatusName(board::TrapStatus status) {
  switch (status) {
    case board::TrapStatus::kBusy:
      return "busy";
    case board::TrapStatus::kDone:
      return "done";
    case board::TrapStatus::kFailed:
      break;
  }
  return "failed";
}

TEST_P(SingleRead, IsReadAgainWhenItFailsAndBelievedOnlyAsTheRuleSays) {
  const SingleReadCase& c = GetParam();
  debuglink::DebugLink& link = rig.state.link;
  link.Mode = c.mode;
  if (c.noisy_before) link.NoteNoise();
  rig.PutWord(kAddress, c.word);
  c.fault(rig.board());
  std::uint32_t got = 0xEEEEEEEE;
  const char* result = nullptr;
  switch (c.read) {
    case Read::kAgainOnFailure:
      result = debuglink::ReadWordAgainOnFailure(link, kAddress, got) ? "read" : "failed";
      break;
    case Read::kConfirmed:
      result = debuglink::ReadWordConfirmed(link, kAddress, got) ? "read" : "failed";
      break;
    case Read::kTrapStatus:
      result = StatusName(board::ReadTrapStatus(link, kAddress, got));
      break;
  }
  EXPECT_STREQ(result, c.result);
  EXPECT_EQ(got, c.got);
  EXPECT_EQ(rig.ReadsOf(kAddress), c.reads);
}

const auto kNone = [](sim::Board&) {};
const auto kAckLost = [](sim::Board& b) { b.LoseHostAckAt(kAckOfFirstDataByte); };
const auto kEveryReplyCut = [](sim::Board& b) { b.CutReplyAfter(2); };
// Reply 0 with bit 4 of its first byte wrong.
const auto kFirstReplyWrong = [](sim::Board& b) { b.CorruptReplyByte(0, 0, 0x10); };
// Replies 0..5 each with another bit wrong: no two the same.
const auto kNoTwoAlike = [](sim::Board& b) {
  for (std::uint32_t k = 0; k < 6; ++k)
    b.CorruptReplyByte(k, 1, static_cast<std::uint8_t>(1U << k));
};
// A busy word that reply 0 shows as done.
const auto kFalseDone = [](sim::Board& b) { b.CorruptReplyByte(0, 0, board::kTrapDoneBit); };

constexpr std::uint32_t kWord = 0x80000530;

INSTANTIATE_TEST_SUITE_P(
    Reads, SingleRead,
    ::testing::Values(
        // The CPU check: only that a read came back whole counts.
        SingleReadCase{"AgainOnFailureClean", Read::kAgainOnFailure, LinkMode::kChecked, false,
                       kWord, kNone, "read", kWord, 1},
        // The lost acknowledge leaves the board waiting: the read again frees it.
        SingleReadCase{"AgainOnFailureAfterALostAcknowledge", Read::kAgainOnFailure,
                       LinkMode::kChecked, false, kWord, kAckLost, "read", kWord, 2},
        SingleReadCase{"AgainOnFailureEveryReadFails", Read::kAgainOnFailure, LinkMode::kChecked,
                       false, kWord, kEveryReplyCut, "failed", 0, 4},
        SingleReadCase{"ExactLinkTakesTheFailure", Read::kAgainOnFailure, LinkMode::kExact, false,
                       kWord, kAckLost, "failed", 0, 1},
        // Trap_Wptr: two whole reads that agree.
        SingleReadCase{"ConfirmedClean", Read::kConfirmed, LinkMode::kChecked, false, kWord, kNone,
                       "read", kWord, 2},
        SingleReadCase{"ConfirmedAfterANoisyRead", Read::kConfirmed, LinkMode::kChecked, false,
                       kWord, kFirstReplyWrong, "read", kWord, 3},
        SingleReadCase{"ConfirmedAfterALostAcknowledge", Read::kConfirmed, LinkMode::kChecked,
                       false, kWord, kAckLost, "read", kWord, 3},
        SingleReadCase{"ConfirmedNeverAgrees", Read::kConfirmed, LinkMode::kChecked, false, kWord,
                       kNoTwoAlike, "failed", 0, 6},
        SingleReadCase{"WindowsLinkTakesTheNoisyWord", Read::kConfirmed, LinkMode::kExact, false,
                       kWord, kFirstReplyWrong, "read", kWord ^ 0x10, 1},
        // The trap's status: a done on a quiet link on one read, on a noisy one on two more.
        SingleReadCase{"StatusBusy", Read::kTrapStatus, LinkMode::kChecked, false, kBusy, kNone,
                       "busy", kBusy, 1},
        SingleReadCase{"StatusDoneOnAQuietLink", Read::kTrapStatus, LinkMode::kChecked, false,
                       kDone, kNone, "done", kDone, 1},
        SingleReadCase{"StatusDoneOnANoisyLink", Read::kTrapStatus, LinkMode::kChecked, true, kDone,
                       kNone, "done", kDone, 3},
        SingleReadCase{"StatusFlippedToDoneOnANoisyLink", Read::kTrapStatus, LinkMode::kChecked,
                       true, kBusy, kFalseDone, "busy", kBusy, 3},
        SingleReadCase{"StatusAfterALostAcknowledge", Read::kTrapStatus, LinkMode::kChecked, false,
                       kBusy, kAckLost, "busy", kBusy, 2},
        SingleReadCase{"StatusEveryReadFails", Read::kTrapStatus, LinkMode::kChecked, false, kBusy,
                       kEveryReplyCut, "failed", 0, 4},
        SingleReadCase{"WindowsLinkStatusFlippedToDone", Read::kTrapStatus, LinkMode::kExact, true,
                       kBusy, kFalseDone, "done", kDone, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
