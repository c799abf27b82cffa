// The board's debug link and command decoder, driven by an OS-Link peer on the cable.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/board.h"
#include "tests/sim/cable.h"
#include "tests/sim/case_names.h"
#include "tests/sim/link_peer.h"

namespace sim_test {
namespace {

using sim::CommandKind;
using sim::ViolationKind;
using Kind = Packet::Kind;

constexpr std::uint8_t kReadCommand = 0x01;
constexpr int kDataClocks = 8;
// Clocks of a sent packet, counted from its first 1: 1, 1, d0..d7, stop.
constexpr std::size_t kFirstDataClock = 2;
// Two leading ones and eight data bits occupy clocks 0 to 9, so the stop bit falls on 10.
constexpr std::size_t kStopClock = 10;
constexpr std::size_t kHostAckWait = 64;  // clocks a host waits for a late acknowledge
constexpr std::uint32_t kRamScratch = sim::kRamBase + 0x140;

// Members are built in the order declared, board, cable, peer, because each is handed the one
// before it. The constructor body runs after all three exist and puts the TAP in Shift-DR, as the
// peer requires before its first clock.
class DebugLink : public testing::Test {
 protected:
  DebugLink() { cable.EnterDebugLink(); }
  sim::Board board;
  Cable cable{board};
  LinkPeer peer{cable};
};

// --- Acknowledges ---

struct AckTiming {
  // The delay counts clocks from the first 1 of the received packet to the leading 1 of the
  // acknowledge.
  const char* name;
  int delay;
};

class AckDelay : public DebugLink, public testing::WithParamInterface<AckTiming> {};

TEST_P(AckDelay, LeadingOneIsSampledThatManyClocksAfterThePacketsFirstOne) {
  board.SetAckDelay(GetParam().delay);
  peer.Run(3);
  const std::size_t start = peer.QueueByte(kReadCommand);
  // These 78 clocks cover the longest delay tested. The packet starts on clock 4, a delay of 72
  // puts the acknowledge's 1 on clock 76 and its 0 on 77, and the run ends with clock 80.
  peer.Run(static_cast<int>(kStopClock + kHostAckWait) + 4);
  const std::vector<Packet> acks = peer.PacketsFrom(start, Kind::kAck);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].start, start + static_cast<std::size_t>(GetParam().delay));
  EXPECT_EQ(peer.tdo[acks[0].start - 1], 0);  // a 1 that follows a 0
  EXPECT_EQ(board.Counters().acks_sent, 1u);
}

// Data bits take clocks 2 to 9, so 9 is the last of them. The host's wait ends before clock 10 +
// 64 = 74, and a delay of 72 puts the 1 and the 0 on 72 and 73, the last two that fit.
INSTANTIATE_TEST_SUITE_P(Delays, AckDelay,
                         testing::Values(AckTiming{"OnFirstDataBit", sim::kMinAckDelay},
                                         AckTiming{"Default", sim::kEarlyAckDelay},
                                         AckTiming{"OnLastDataBit", 9},
                                         AckTiming{"Late", sim::kLateAckDelay},
                                         AckTiming{"AtTheEndOfTheHostsWait", 72}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AckDelaySettings, DefaultFallsInTheHostsDataClocksAndLateOneAfterTheStopBit) {
  EXPECT_GE(static_cast<std::size_t>(sim::kEarlyAckDelay), kFirstDataClock);
  EXPECT_LT(static_cast<std::size_t>(sim::kEarlyAckDelay), kFirstDataClock + kDataClocks);
  EXPECT_GT(static_cast<std::size_t>(sim::kLateAckDelay), kStopClock);
  // 1 and 0 of the late acknowledge both within the host's 64-clock wait after the data.
  EXPECT_LT(static_cast<std::size_t>(sim::kLateAckDelay) + 1, kStopClock + kHostAckWait);
}

TEST_F(DebugLink, AcknowledgeNobodyWaitsForIsIgnored) {
  // No byte from the board is waiting for this acknowledge. It goes out ahead of the count byte,
  // which must still be decoded as the start of a write.
  peer.QueueAck();  // the opening of every host write
  ASSERT_TRUE(peer.WriteBlock(kRamScratch, {1, 2, 3, 4}));
  peer.Run(100);
  EXPECT_EQ(board.ReadTargetWord(kRamScratch), 0x04030201u);
  EXPECT_TRUE(board.Violations().empty());
  EXPECT_TRUE(peer.PacketsFrom(0, Kind::kData).empty());
}

// The host ends each sent byte with one unsampled clock (the stop bit when the acknowledge
// came early, an idle bit after a late one) and only then listens for data. A reply whose
// first 1 fell on that clock would be lost.
class ReplyAfterRequest : public DebugLink, public testing::WithParamInterface<int> {};

// Two lower bounds apply to the reply, and the acknowledge delay decides which one is the
// stricter.
TEST_P(ReplyAfterRequest, StartsNeitherOnTheStopClockNorRightAfterTheAcknowledge) {
  board.SetAckDelay(GetParam());
  board.SetReplyBlock(sim::ReplyBlock::k4);
  std::vector<std::uint8_t> request{kReadCommand};
  for (std::uint8_t b : WordBytes(sim::kRegCpuCheck)) request.push_back(b);
  std::size_t last_start = 0;
  for (std::uint8_t b : request) {
    last_start = peer.QueueByte(b);
    // Runs 74 clocks per byte, enough for the slowest acknowledge tested here. The reply to the
    // last byte may already start inside this run, so packets are picked by their start clock and
    // not by when the loop ended.
    peer.Run(static_cast<int>(kStopClock + kHostAckWait));
  }
  peer.Run(100);
  const std::vector<Packet> acks = peer.PacketsFrom(last_start, Kind::kAck);
  const std::vector<Packet> replies = peer.PacketsFrom(last_start, Kind::kData);
  ASSERT_EQ(acks.size(), 1u);
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_GT(replies[0].start, last_start + kStopClock);
  // With a delay of 9 the acknowledge takes clocks 9 and 10 and the host's closing clock is 11, so
  // the reply may start at 12 at the earliest.
  EXPECT_GE(replies[0].start, acks[0].start + 3);  // ack 1, ack 0, the host's closing clock
}

// Up to a delay of 7 the stop clock is the stricter bound. At 8 both bounds give clock 11, and
// from 9 on the end of the acknowledge decides.
INSTANTIATE_TEST_SUITE_P(Delays, ReplyAfterRequest, testing::Values(2, 3, 8, 9, 10, 11, 12, 40),
                         [](const auto& info) { return "AckDelay" + std::to_string(info.param); });

// A slow CPU's reply starts that many clocks after the request's stop bit went in.
class ReplyDelay : public DebugLink, public testing::WithParamInterface<std::uint32_t> {};

TEST_P(ReplyDelay, HoldsBackTheReplysFirstOneByThatManyClocksAfterTheStopBit) {
  board.SetReplyDelay(GetParam());
  board.SetReplyBlock(sim::ReplyBlock::k4);
  std::vector<std::uint8_t> request{kReadCommand};
  for (std::uint8_t b : WordBytes(sim::kRegCpuCheck)) request.push_back(b);
  std::size_t last_start = 0;
  for (std::uint8_t b : request) {
    last_start = peer.QueueByte(b);
    // A queued byte is twelve bits with its idle 0, and this runs eleven clocks, so each round
    // leaves one more bit in the queue. QueueByte counts the bits still waiting, which keeps
    // last_start exact, and the long run below sends the rest.
    peer.Run(static_cast<int>(kStopClock + 1));
  }
  peer.Run(static_cast<int>(GetParam()) + 100);
  const std::vector<Packet> replies = peer.PacketsFrom(last_start, Kind::kData);
  ASSERT_EQ(replies.size(), 5u);
  // Loaded at the falling edge of the clock that ends the delay, sampled before the next one.
  EXPECT_EQ(replies[0].start, last_start + kStopClock + GetParam() + 1);
  EXPECT_EQ(replies[0].byte, 4);
  EXPECT_TRUE(board.Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(Clocks, ReplyDelay, testing::Values(20u, 1500u),
                         [](const auto& info) { return "Delay" + std::to_string(info.param); });

// --- Block read ---

struct BlockCase {
  // The length byte is the low byte of the block size: 252 gives 0xFC, while 256 does not fit and
  // is sent as 0x00.
  const char* name;
  sim::ReplyBlock block;
  std::uint8_t length_byte;
};

class BlockRead : public DebugLink, public testing::WithParamInterface<BlockCase> {};

TEST_P(BlockRead, RepliesWithTheLengthByteAndMemoryFromTheAddressUp) {
  board.SetReplyBlock(GetParam().block);
  // The enumerator's numeric value is the block size in bytes. One more byte is expected on the
  // wire, for the length.
  const auto n = static_cast<std::size_t>(GetParam().block);
  const std::uint32_t address = board.FlashBase() + 0x1230;
  const std::vector<std::uint8_t> reply = peer.ReadBlock(address, n + 1);
  ASSERT_EQ(reply.size(), n + 1);
  EXPECT_EQ(reply[0], GetParam().length_byte);
  const std::vector<std::uint8_t> expected(board.Flash().begin() + 0x1230,
                                           board.Flash().begin() + 0x1230 + n);
  EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 1, reply.end()), expected);
  EXPECT_EQ(peer.framing_errors, 0);
  // Clocks on well past the last byte, so that a board sending more than the block would be caught
  // by the count from clock 0.
  peer.Run(300);
  EXPECT_EQ(peer.PacketsFrom(0, Kind::kData).size(), n + 1) << "nothing after the block";
  ASSERT_EQ(board.Commands().size(), 1u);
  EXPECT_EQ(board.Commands()[0],
            (sim::DecodedCommand{CommandKind::kBlockRead, address, static_cast<std::uint32_t>(n)}));
  EXPECT_EQ(board.Counters().bytes_sent, n + 1);
  // The request is one command byte and four address bytes. The length byte counts as sent, hence
  // n + 1 above.
  EXPECT_EQ(board.Counters().bytes_received, 5u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockRead,
                         testing::Values(BlockCase{"B256", sim::ReplyBlock::k256, 0x00},
                                         BlockCase{"B252", sim::ReplyBlock::k252, 0xFC},
                                         BlockCase{"B64", sim::ReplyBlock::k64, 0x40},
                                         BlockCase{"B4", sim::ReplyBlock::k4, 0x04}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DebugLink, BlockReadRunsOnPastTheEndOfTheFlashIntoRam) {
  board.SetReplyBlock(sim::ReplyBlock::k252);
  const std::vector<std::uint8_t> ram{0x11, 0x22, 0x33};
  for (std::size_t i = 0; i < ram.size(); ++i)
    board.WriteTargetByte(sim::kRamBase + static_cast<std::uint32_t>(i), ram[i]);
  // The read starts four bytes below RAM. After the length byte, reply[1] to reply[4] are the last
  // flash bytes, reply[5] to reply[7] the three written to RAM, and reply[8] is RAM that still
  // holds 0.
  const std::vector<std::uint8_t> reply = peer.ReadBlock(sim::kRamBase - 4, 253);
  ASSERT_EQ(reply.size(), 253u);
  const std::vector<std::uint8_t>& flash = board.Flash();
  EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 1, reply.begin() + 5),
            std::vector<std::uint8_t>(flash.end() - 4, flash.end()));
  EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 5, reply.begin() + 8), ram);
  EXPECT_EQ(reply[8], 0);
}

// The word is the value expected at the address; the test turns it into bytes in wire order.
struct WordCase {
  const char* name;
  std::uint32_t address;
  std::uint32_t word;
};

class RegisterRead : public DebugLink, public testing::WithParamInterface<WordCase> {};

TEST_P(RegisterRead, GivesTheWordLeastSignificantByteFirst) {
  board.SetReplyBlock(sim::ReplyBlock::k4);
  const std::vector<std::uint8_t> reply = peer.ReadBlock(GetParam().address, 5);
  ASSERT_EQ(reply.size(), 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 1, reply.end()), WordBytes(GetParam().word));
}

// The unmapped address has to answer like the others, with a full reply of zeros and not with
// silence.
INSTANTIATE_TEST_SUITE_P(
    Map, RegisterRead,
    testing::Values(WordCase{"CpuCheckIsFixedAndNonZero", sim::kRegCpuCheck, sim::kCpuCheckValue},
                    WordCase{"JtiptrOutOfRangeWithoutTrap", sim::kRegJtiptr, sim::kJtiptrNoTrap},
                    WordCase{"ControlWordStartsAtZero", sim::kRegCpuControl, 0},
                    WordCase{"UnmappedReadsZero", 0x00001000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Because the bytes all differ, a reply in the wrong order cannot pass for the check word, and
// because none is 0, it cannot be mistaken for an unmapped read. Other tests here rely on that
// when they read this register.
TEST(RegisterValues, CpuCheckWordHasFourDifferentNonZeroBytes) {
  const std::vector<std::uint8_t> bytes = WordBytes(sim::kCpuCheckValue);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_NE(bytes[i], 0);
    for (std::size_t j = i + 1; j < bytes.size(); ++j) EXPECT_NE(bytes[i], bytes[j]);
  }
}

// --- Block write ---

TEST_F(DebugLink, BlockWriteStoresTheBytesInRam) {
  const std::vector<std::uint8_t> data{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04};
  ASSERT_TRUE(peer.WriteBlock(kRamScratch, data));
  for (std::size_t i = 0; i < data.size(); ++i)
    EXPECT_EQ(board.ReadTargetByte(kRamScratch + static_cast<std::uint32_t>(i)), data[i]);
  // The byte just past the data must be untouched, so the write stopped at its count.
  EXPECT_EQ(board.ReadTargetByte(kRamScratch + 8), 0);
  ASSERT_EQ(board.Commands().size(), 1u);
  EXPECT_EQ(board.Commands()[0], (sim::DecodedCommand{CommandKind::kBlockWrite, kRamScratch, 8}));
  EXPECT_TRUE(board.Violations().empty());
  // One count byte, four address bytes and eight data bytes make 13.
  EXPECT_EQ(board.Counters().acks_sent, 13u);
}

TEST_F(DebugLink, CountByteZeroIsAnEmptyWriteAndTheNextByteStartsACommand) {
  // Sends five bytes, a count of 0 and the address. A decoder that still waited for data would
  // swallow the read request that follows.
  ASSERT_TRUE(peer.WriteBlock(kRamScratch, {}));
  board.SetReplyBlock(sim::ReplyBlock::k4);
  EXPECT_EQ(peer.ReadBlock(kRamScratch, 5).size(), 5u);
  ASSERT_EQ(board.Commands().size(), 2u);
  // The empty write is still logged as a command of its own, ahead of the read.
  EXPECT_EQ(board.Commands()[0].length, 0u);
  EXPECT_EQ(board.Commands()[1].kind, CommandKind::kBlockRead);
}

TEST_F(DebugLink, WritingTheHaltWordToTheControlRegisterStopsTheCpu) {
  ASSERT_TRUE(peer.WriteBlock(sim::kRegCpuControl, WordBytes(sim::kCpuControlHalt)));
  EXPECT_TRUE(board.CpuHalted());
  board.SetReplyBlock(sim::ReplyBlock::k4);
  // The link still answers with the CPU halted, and the register gives back the word written to
  // it.
  const std::vector<std::uint8_t> reply = peer.ReadBlock(sim::kRegCpuControl, 5);
  ASSERT_EQ(reply.size(), 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 1, reply.end()),
            WordBytes(sim::kCpuControlHalt));
}

TEST_F(DebugLink, OtherControlValuesAreKeptButDoNotStopTheCpu) {
  constexpr std::uint32_t kRestartStep = 0x4C000000;
  // The register stores this word like any other, but the CPU keeps running because it is not the
  // halt word.
  ASSERT_TRUE(peer.WriteBlock(sim::kRegCpuControl, WordBytes(kRestartStep)));
  EXPECT_FALSE(board.CpuHalted());
  EXPECT_EQ(board.ReadTargetWord(sim::kRegCpuControl), kRestartStep);
}

TEST_F(DebugLink, ReadOnlyAndUnmappedWritesChangeNothingAndAreNoViolation) {
  // WriteBlock reports acknowledges and not storage, so it is true for all three writes although
  // none of them changes anything.
  ASSERT_TRUE(peer.WriteBlock(sim::kRegCpuCheck, {0, 0, 0, 0}));
  ASSERT_TRUE(peer.WriteBlock(sim::kRegJtiptr, WordBytes(0x80000140)));
  ASSERT_TRUE(peer.WriteBlock(0x00001000, {1, 2, 3, 4}));
  EXPECT_EQ(board.ReadTargetWord(sim::kRegCpuCheck), sim::kCpuCheckValue);
  EXPECT_EQ(board.ReadTargetWord(sim::kRegJtiptr), sim::kJtiptrNoTrap);
  EXPECT_EQ(board.ReadTargetWord(0x00001000), 0u);
  EXPECT_TRUE(board.Violations().empty());
}

TEST_F(DebugLink, FlashWriteIsAViolationAcknowledgedButNotStored) {
  // This has to be a copy: a reference to the board's flash would be compared with itself below
  // and could not show a change.
  const std::vector<std::uint8_t> before = board.Flash();
  const std::uint32_t address = board.FlashBase() + 0x100;
  EXPECT_TRUE(peer.WriteBlock(address, {0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(board.Flash(), before);
  // Eight bytes aimed at flash give one violation, not eight, and it carries the address where the
  // write began.
  ASSERT_EQ(board.Violations().size(), 1u);
  EXPECT_EQ(board.Violations()[0], (sim::Violation{ViolationKind::kFlashWrite, address}));
}

TEST_F(DebugLink, WriteThatRunsFromFlashIntoRamStoresOnlyTheRamPart) {
  const std::vector<std::uint8_t> before = board.Flash();
  // The first four bytes fall on the end of the flash and are dropped. The other four land at the
  // start of RAM, so a refused byte must still move the address on.
  EXPECT_TRUE(peer.WriteBlock(sim::kRamBase - 4, {9, 9, 9, 9, 7, 7, 7, 7}));
  EXPECT_EQ(board.Flash(), before);
  EXPECT_EQ(board.ReadTargetWord(sim::kRamBase), 0x07070707u);
  ASSERT_EQ(board.Violations().size(), 1u);
  EXPECT_EQ(board.Violations()[0].value, sim::kRamBase - 4);
}

class UnknownCommand : public DebugLink, public testing::WithParamInterface<std::uint8_t> {};

TEST_P(UnknownCommand, IsRecordedAsAViolationAndOtherwiseIgnored) {
  // A single byte is sent, with no address, since the decoder must reject it at once. If it waited
  // for more, the read further down would be taken as the rest of this command.
  ASSERT_TRUE(peer.Send({GetParam()}));
  EXPECT_TRUE(board.Commands().empty());
  ASSERT_EQ(board.Violations().size(), 1u);
  EXPECT_EQ(board.Violations()[0], (sim::Violation{ViolationKind::kUnknownCommand, GetParam()}));
  // The next byte starts a command again.
  board.SetReplyBlock(sim::ReplyBlock::k4);
  EXPECT_EQ(peer.ReadBlock(sim::kRegCpuCheck, 5).size(), 5u);
}

// None of these is the read command or a multiple of 4, which would be a write's count byte.
INSTANTIATE_TEST_SUITE_P(FirstBytes, UnknownCommand,
                         testing::Values(std::uint8_t{0x02}, std::uint8_t{0x03}, std::uint8_t{0x05},
                                         std::uint8_t{0xFF}),
                         [](const auto& info) { return HexName(info.param, 2); });

TEST_F(DebugLink, StopBitOfOneIsAFramingErrorAndTheByteIsStillTaken) {
  board.SetReplyBlock(sim::ReplyBlock::k4);
  // The read command with a 1 where its stop bit belongs, then its address as usual.
  for (int bit : {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1}) cable.Clock(false, bit != 0);
  // The damaged byte was clocked straight through the cable, because the peer's queue ends every
  // packet with a 0. The peer therefore starts with the address and has no record of that byte's
  // acknowledge.
  ASSERT_TRUE(peer.Send(WordBytes(sim::kRegCpuCheck)));
  const std::vector<std::uint8_t> reply = peer.Receive(5);
  ASSERT_EQ(reply.size(), 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 1, reply.end()),
            WordBytes(sim::kCpuCheckValue));
  // The violation holds the byte as received, and the full reply shows that it was still used as
  // the command.
  EXPECT_EQ(board.Violations(),
            (std::vector<sim::Violation>{{ViolationKind::kFramingError, kReadCommand}}));
}

// --- Flow control and TAP independence ---

TEST_F(DebugLink, NextDataByteWaitsForTheHostsAcknowledge) {
  board.SetReplyBlock(sim::ReplyBlock::k4);
  peer.auto_ack = false;
  // Only the length byte comes; Receive then gives up after its quiet limit. The request itself
  // still goes through, as it depends on the board's acknowledges and not on the peer's.
  EXPECT_EQ(peer.ReadBlock(sim::kRegCpuCheck, 5).size(), 1u);
  peer.QueueAck();
  EXPECT_EQ(peer.Receive(5).size(), 1u);
  peer.auto_ack = true;
  // The second byte arrived while automatic acknowledges were off, so it needs this one by hand.
  // The three that follow are answered automatically, which makes 1 + 1 + 3 = 5 bytes.
  peer.QueueAck();
  EXPECT_EQ(peer.Receive(5).size(), 3u);
  EXPECT_EQ(peer.framing_errors, 0);
}

TEST_F(DebugLink, NeitherReceivesNorDrivesTdoOutsideShiftDr) {
  cable.Walk("10");                                                   // Exit1-DR, Pause-DR
  const std::vector<int> packet{0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};  // a read command
  for (int repeat = 0; repeat < 5; ++repeat) {
    // TMS 0 keeps the TAP in Pause-DR. Five such packets would make a complete read request if the
    // board listened, and TDO must stay 0 throughout.
    for (int bit : packet) EXPECT_FALSE(cable.Clock(false, bit != 0));
  }
  EXPECT_EQ(board.Counters().bytes_received, 0u);
  EXPECT_EQ(board.Counters().acks_sent, 0u);
  cable.Walk("10");  // Exit2-DR, Shift-DR
  board.SetReplyBlock(sim::ReplyBlock::k4);
  // The first byte after the return must start a fresh command, so nothing clocked in Pause-DR may
  // be left over in the receiver.
  const std::vector<std::uint8_t> reply = peer.ReadBlock(sim::kRegCpuCheck, 5);
  ASSERT_EQ(reply.size(), 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 1, reply.end()),
            WordBytes(sim::kCpuCheckValue));
}

TEST_F(DebugLink, TrstAndTapResetLeaveMemoryCpuAndLinkAsTheyWere) {
  ASSERT_TRUE(peer.WriteBlock(kRamScratch, {5, 6, 7, 8}));
  ASSERT_TRUE(peer.WriteBlock(sim::kRegCpuControl, WordBytes(sim::kCpuControlHalt)));
  // TRST is active low: false holds the TAP in reset for three clocks, and true releases it.
  cable.SetTrst(false);
  cable.Walk("000");
  cable.SetTrst(true);
  cable.EnterDebugLink();
  EXPECT_TRUE(board.CpuHalted());
  board.SetReplyBlock(sim::ReplyBlock::k4);
  // The reset clocked the cable without the first peer seeing it, so a new one starts with an
  // empty queue and an idle parser.
  LinkPeer again(cable);
  const std::vector<std::uint8_t> reply = again.ReadBlock(kRamScratch, 5);
  ASSERT_EQ(reply.size(), 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 1, reply.end()),
            (std::vector<std::uint8_t>{5, 6, 7, 8}));
}

// A read of kRamScratch, with a reply block of 4, cut in two by a TAP reset.
struct ResetCase {
  const char* name;
  // A plain function pointer is enough, as the lambdas below capture nothing.
  void (*reset)(Cable&);  // from Shift-DR, leaving the TAP anywhere
};

class LinkAcrossReset : public DebugLink, public testing::WithParamInterface<ResetCase> {};

TEST_P(LinkAcrossReset, HalfReceivedCommandIsCompletedAfterIt) {
  board.SetReplyBlock(sim::ReplyBlock::k4);
  const std::vector<std::uint8_t> ram{0x31, 0x32, 0x33, 0x34};
  for (std::size_t i = 0; i < ram.size(); ++i)
    board.WriteTargetByte(kRamScratch + static_cast<std::uint32_t>(i), ram[i]);
  const std::vector<std::uint8_t> address = WordBytes(kRamScratch);
  // Three of the request's five bytes go in before the reset, which falls in the middle of the
  // address.
  ASSERT_TRUE(peer.Send({kReadCommand, address[0], address[1]}));
  GetParam().reset(cable);
  cable.EnterDebugLink();
  LinkPeer again(cable);
  // Only the upper half of the address is sent, without a new command byte. The read works only if
  // the decoder kept the command and the lower half across the reset.
  ASSERT_TRUE(again.Send({address[2], address[3]}));
  const std::vector<std::uint8_t> reply = again.Receive(5);
  ASSERT_EQ(reply.size(), 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 1, reply.end()), ram);
  // Exactly one command may be logged: the two halves joined, with no stray one caused by the
  // reset.
  EXPECT_EQ(board.Commands(),
            (std::vector<sim::DecodedCommand>{{CommandKind::kBlockRead, kRamScratch, 4}}));
}

// Both ways reach Test-Logic-Reset: the TRST line directly, and five clocks with TMS high from any
// TAP state.
INSTANTIATE_TEST_SUITE_P(Resets, LinkAcrossReset,
                         testing::Values(ResetCase{"TrstPulse",
                                                   [](Cable& c) {
                                                     c.SetTrst(false);
                                                     c.Walk("000");
                                                     c.SetTrst(true);
                                                   }},
                                         ResetCase{"FiveTmsHighClocks",
                                                   [](Cable& c) { c.Walk("11111"); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DebugLink, ReplyNotYetSentSurvivesATrstPulse) {
  board.SetReplyBlock(sim::ReplyBlock::k4);
  std::vector<std::uint8_t> request{kReadCommand};
  for (std::uint8_t b : WordBytes(sim::kRegCpuCheck)) request.push_back(b);
  ASSERT_TRUE(peer.Send(request));
  // Send returns as soon as the last byte is acknowledged. This makes sure that no reply packet
  // has been completed yet, so all five bytes are still to come.
  ASSERT_TRUE(peer.PacketsFrom(0, Kind::kData).empty());
  cable.SetTrst(false);  // no clock: the reply's first bit, if already on TDO, is still due
  cable.SetTrst(true);
  cable.EnterDebugLink();
  LinkPeer again(cable);
  // Asks for one byte more than is due, so that a repeated or extra byte would make the size check
  // fail.
  const std::vector<std::uint8_t> reply = again.Receive(6);
  ASSERT_EQ(reply.size(), 5u);
  EXPECT_EQ(reply[0], 0x04);
  EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 1, reply.end()),
            WordBytes(sim::kCpuCheckValue));
  EXPECT_EQ(again.framing_errors, 0);
}

TEST_F(DebugLink, NewerRequestReplacesAReplyNotYetSent) {
  board.SetReplyBlock(sim::ReplyBlock::k4);
  const std::vector<std::uint8_t> ram{0x41, 0x42, 0x43, 0x44};
  for (std::size_t i = 0; i < ram.size(); ++i)
    board.WriteTargetByte(kRamScratch + static_cast<std::uint32_t>(i), ram[i]);
  // Builds the five request bytes without sending them, since the two requests here go out under
  // different acknowledge settings.
  const auto read_request = [](std::uint32_t address) {
    std::vector<std::uint8_t> request{kReadCommand};
    for (std::uint8_t b : WordBytes(address)) request.push_back(b);
    return request;
  };
  ASSERT_TRUE(peer.Send(read_request(sim::kRegCpuCheck)));
  // The first reply's length byte comes, unacknowledged: its data bytes wait.
  peer.auto_ack = false;
  ASSERT_EQ(peer.Receive(1), std::vector<std::uint8_t>{0x04});
  // The old length byte is still unacknowledged. The board must go on receiving and acknowledging
  // the new request while its own sender waits.
  ASSERT_TRUE(peer.Send(read_request(kRamScratch)));
  peer.auto_ack = true;
  // Answers the length byte of the first reply. What it releases must be the new reply from its
  // own length byte on, and not the check word's bytes.
  peer.QueueAck();
  std::vector<std::uint8_t> expected{0x04};
  expected.insert(expected.end(), ram.begin(), ram.end());
  // Both replies have the same length byte, so the RAM bytes are what tells them apart. A sixth
  // byte is asked for to catch leftovers of the first reply.
  EXPECT_EQ(peer.Receive(6), expected);
  EXPECT_EQ(peer.framing_errors, 0);
}

TEST_F(DebugLink, InstructionOtherThanTheLinkCutsTheLinkOff) {
  cable.Walk("110");  // leave Shift-DR for Run-Test/Idle
  cable.LoadIr(sim::kIrIdcode);
  // Back to Shift-DR, so the instruction is the only thing that differs from a working link.
  cable.Walk("100");
  // After the two ones, the zeros complete a packet with byte 0 and a good stop bit. The clocks
  // left over are more than the default acknowledge delay needs, so an active link would have
  // answered.
  for (int i = 0; i < 40; ++i) cable.Clock(false, i == 1 || i == 2);  // a data packet's 1, 1
  EXPECT_EQ(board.Counters().acks_sent, 0u);
}

}  // namespace
}  // namespace sim_test
