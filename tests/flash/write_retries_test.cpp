// The write on the checked link when an acknowledge does not come: what only the host writes is
// sent again, the command word only when reads prove that the trap did not take it, and a
// command whose fate the reads cannot tell fails with its piece.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/trap_command.h"
#include "flash/flash_write.h"
#include "jtag/hex8.h"
#include "tests/flash/connected_rig.h"

namespace {

using flash_testing::ConnectedRig;
using flash_testing::kBuffer;
using flash_testing::kBufferSize;
using flash_testing::kWordWriteBytes;
using flash_testing::kWptr;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kBase1Mb = 0x7FF00000;
constexpr std::uint32_t kSize1Mb = 0x100000;
constexpr std::uint32_t kDest = kWptr + 4;
constexpr std::uint32_t kSource = kWptr + 8;
constexpr std::uint32_t kLength = kWptr + 12;
constexpr std::uint32_t kBase = kWptr + 16;
constexpr std::uint32_t kSecondBlock = kBuffer + 252;
constexpr std::uint64_t kBlockWriteBytes = 1 + 4 + 252;  // count, address, data
// The link bytes of a piece's mailbox, counted from its first: the idle word, Dest, Source,
// Length and Base, then the command word.
constexpr std::uint64_t kCommandWordByte = 5 * kWordWriteBytes;
constexpr std::uint64_t kThirdAddressByte = 3;  // of a write: after the count, LSB first
constexpr std::uint64_t kFirstValueByte = 5;

Bytes Image(std::size_t size) {
  Bytes image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 29 + (i >> 7));
  return image;
}

// The 1 MB window's base on the rig's 2 MB chip.
Bytes Window(const ConnectedRig& rig, std::size_t size) {
  const auto begin = rig.boards.lpt1.Flash().begin() + kSize1Mb;
  return Bytes(begin, begin + static_cast<long>(size));
}

struct CheckedWrite {
  explicit CheckedWrite(std::size_t pieces) : CheckedWrite(pieces, pieces * kBufferSize) {}
  CheckedWrite(std::size_t /*pieces*/, std::size_t bytes) : image(Image(bytes)) {
    rig.state.link.Mode = debuglink::LinkMode::kChecked;
    args.file = "image.bin";
    args.image = std::make_shared<files::ImageBytes>(files::ImageBytes{image, ""});
  }
  // `fault` goes in when the piece `piece` (from 0) has been staged and shown, before its
  // mailbox: the link byte numbers it uses count from the idle word's first.
  void BeforeMailboxOf(int piece, std::function<void(sim::Board&)> fault) {
    rig.ui.on_events = [this, piece, fault] {
      // The start line's events come first, then one per piece.
      if (rig.ui.events_processed == 2 + piece) fault(rig.board());
    };
  }
  std::size_t WritesAt(std::uint32_t address) const {
    return rig.WritesIn(address, address + 1).size();
  }
  // Block writes the board decoded after the last one of Base: a piece's command writes.
  std::size_t WritesAfterTheLastBase() const {
    std::size_t writes = 0;
    for (const sim::DecodedCommand& d : rig.boards.lpt1.Commands()) {
      if (d.kind != sim::CommandKind::kBlockWrite) continue;
      writes = d.address == kBase ? 0 : writes + 1;
    }
    return writes;
  }
  program::Outcome Run() { return flash::WriteFlash(rig.state, rig.ui, args); }

  ConnectedRig rig;
  Bytes image;
  program::CommandArgs args;
};

struct LostAckCase {
  const char* name;
  bool staging;         // the byte counts from the piece's first block write, else its mailbox's
  std::uint64_t byte;   // the link byte whose acknowledge the board drops
  std::uint32_t again;  // the address that is written twice; 0: nothing is
};

class CheckedWriteAfterALostAcknowledge : public ::testing::TestWithParam<LostAckCase> {};

TEST_P(CheckedWriteAfterALostAcknowledge, SendsAgainOnlyWhatOnlyTheHostWrites) {
  const LostAckCase& c = GetParam();
  CheckedWrite write(1);
  if (c.staging) {
    write.rig.DropAckAfter("ADR Flasha Yaz [7FF00000] LEN[00001000] : Bekleyiniz!...", c.byte);
  } else {
    write.BeforeMailboxOf(0, [&c](sim::Board& b) { b.DropAckAt(c.byte); });
  }
  EXPECT_TRUE(write.Run().Done()) << write.rig.ui.log.end()[-2];
  // The idle word and the command: the command word is written twice in any case.
  for (const std::uint32_t address :
       {kBuffer, kSecondBlock, kDest, kSource, kLength, kBase, kWptr}) {
    const std::size_t once = address == kWptr ? 2 : 1;
    EXPECT_EQ(write.WritesAt(address), once + (address == c.again ? 1 : 0)) << std::hex << address;
  }
  ASSERT_EQ(write.rig.board().TrapCommands().size(), 1u);
  EXPECT_EQ(Window(write.rig, kBufferSize), write.image);
  EXPECT_TRUE(write.rig.board().Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, CheckedWriteAfterALostAcknowledge,
    ::testing::Values(
        // The board took every byte: the rest of the block still went out, so it is whole.
        LostAckCase{"StagingCount", true, 0, kBuffer},
        LostAckCase{"StagingAddress", true, 2, kBuffer},
        LostAckCase{"StagingLastData", true, kBlockWriteBytes - 1, kBuffer},
        LostAckCase{"StagingSecondBlock", true, kBlockWriteBytes, kSecondBlock},
        LostAckCase{"IdleWord", false, 0, kWptr},
        LostAckCase{"IdleWordsValue", false, kWordWriteBytes - 1, kWptr},
        LostAckCase{"Dest", false, kWordWriteBytes, kDest},
        LostAckCase{"Source", false, 3 * kWordWriteBytes - 1, kSource},
        LostAckCase{"Length", false, 3 * kWordWriteBytes, kLength},
        LostAckCase{"Base", false, 4 * kWordWriteBytes + 4, kBase},
        // The trap's own word: reads show the command, so it is not sent again.
        LostAckCase{"Command", false, kCommandWordByte, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The board drops the command word's acknowledge; besides, TDI errors may have changed what
// it received of it.
struct CommandWordCase {
  const char* name;
  std::function<void(sim::Board&)> also;  // at the command word's first byte
  bool done;
  std::size_t command_writes;  // of the second piece's command, wherever they landed
  std::uint32_t status;        // the failure's: what the reads agreed on
  std::uint64_t agreed;        // its count: 1 when two reads agreed
};

class CheckedWriteCommandWord : public ::testing::TestWithParam<CommandWordCase> {};

// On the second piece, whose command word reads 00000101 from the first unless the idle word
// was written over it: no old done bit may pass for this piece's.
TEST_P(CheckedWriteCommandWord, IsSentAgainOnlyWhenReadsProveTheTrapDidNotTakeIt) {
  const CommandWordCase& c = GetParam();
  CheckedWrite write(2);
  write.BeforeMailboxOf(1, [&c](sim::Board& b) {
    b.DropAckAt(kCommandWordByte);
    if (c.also) c.also(b);
  });
  const program::Outcome outcome = write.Run();
  EXPECT_EQ(write.WritesAfterTheLastBase(), c.command_writes);
  if (c.done) {
    EXPECT_TRUE(outcome.Done()) << write.rig.ui.log.end()[-2];
    EXPECT_EQ(write.rig.board().TrapCommands().size(), 2u);
    EXPECT_EQ(Window(write.rig, 2 * kBufferSize), write.image);
    return;
  }
  EXPECT_EQ(outcome.failure, program::Failure::kTrapCommandUnsure);
  EXPECT_EQ(outcome.address, kBase1Mb + kBufferSize);  // the piece
  EXPECT_EQ(outcome.value, c.status);
  EXPECT_EQ(outcome.count, c.agreed);
  EXPECT_EQ(outcome.pieces_sent, 2u) << "the trap may be programming it";
  EXPECT_EQ(write.rig.ui.log.end()[-2], "ADR YAZILAMADI[" + jtag::Hex8(kWptr) + "]=00000100");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CheckedWriteCommandWord,
    ::testing::Values(
        // The board took it: two reads show it, nothing goes out again.
        CommandWordCase{"OnlyTheAcknowledgeLost", {}, true, 1, 0, 0},
        // Its address went wrong (0x80010530, beyond RAM): the reads show the idle word.
        CommandWordCase{
            "LandedElsewhere",
            [](sim::Board& b) { b.MisreceiveByteAt(kCommandWordByte + kThirdAddressByte, 0x01); },
            true, 2, 0, 0},
        // It arrived as another word, which is neither the command nor the idle word.
        CommandWordCase{
            "ArrivedAsAnotherWord",
            [](sim::Board& b) { b.MisreceiveByteAt(kCommandWordByte + kFirstValueByte, 0x02); },
            false, 1, 0x102, 1},
        // Every read of it comes back with another bit wrong.
        CommandWordCase{"NeverReadTwiceAlike",
                        [](sim::Board& b) {
                          for (std::uint32_t k = 0; k < board::kStatusReadsToAgree; ++k)
                            b.CorruptReplyByte(k, 1, static_cast<std::uint8_t>(1U << k));
                        },
                        false, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The exact link is the window's: a command word that was not acknowledged fails the write at
// once, with nothing read or sent again.
TEST(ExactWriteCommandWord, FailsAtOnceWhenItsAcknowledgeIsLost) {
  CheckedWrite write(1);
  write.rig.state.link.Mode = debuglink::LinkMode::kExact;
  // Without the idle word the command word is the fifth write of the mailbox.
  write.BeforeMailboxOf(0, [](sim::Board& b) { b.DropAckAt(4 * kWordWriteBytes); });
  const program::Outcome outcome = write.Run();
  EXPECT_EQ(outcome.failure, program::Failure::kMailboxWrite);
  EXPECT_EQ(write.WritesAt(kWptr), 1u);
  EXPECT_EQ(write.rig.ReadsOf(kWptr), 0);
}

// The completion wait's status reads: on the checked link one that fails is read again, a few
// in a row at most; the exact link gives up at the first.
struct WaitCase {
  const char* name;
  debuglink::LinkMode mode;
  bool every_read_fails;  // else only the first status read
  bool done;
  int status_reads;  // of the command word: after a failed one, a done is read twice more
};

class WriteWaitAfterAFailedStatusRead : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WriteWaitAfterAFailedStatusRead, GoesOnOnlyOnTheCheckedLink) {
  const WaitCase& c = GetParam();
  // A piece of one word: the handler is done long before the host's second status read.
  CheckedWrite write(1, sim::kWordBytes);
  write.rig.state.link.Mode = c.mode;
  // The first status read's request follows the command word's nine bytes.
  const std::uint64_t command =
      c.mode == debuglink::LinkMode::kChecked ? kCommandWordByte : 4 * kWordWriteBytes;
  write.BeforeMailboxOf(0, [&c, command](sim::Board& b) {
    if (c.every_read_fails) {
      b.CutReplyAfter(2);
    } else {
      b.DropAckAt(command + kWordWriteBytes);
    }
  });
  const program::Outcome outcome = write.Run();
  EXPECT_EQ(outcome.Done(), c.done) << write.rig.ui.log.end()[-2];
  if (!c.done) {
    // Not a time-out: the trap may have finished; the link is what failed.
    EXPECT_EQ(outcome.failure, program::Failure::kTrapLinkDropped);
    EXPECT_EQ(outcome.value, 0u);
  }
  EXPECT_EQ(write.rig.ReadsOf(kWptr), c.status_reads);
}

INSTANTIATE_TEST_SUITE_P(
    Links, WriteWaitAfterAFailedStatusRead,
    ::testing::Values(WaitCase{"CheckedOneFails", debuglink::LinkMode::kChecked, false, true, 4},
                      WaitCase{"CheckedEveryOneFails", debuglink::LinkMode::kChecked, true, false,
                               4},
                      WaitCase{"ExactOneFails", debuglink::LinkMode::kExact, false, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
