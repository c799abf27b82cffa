// The fault settings: each does what a bad board or cable does, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/board.h"
#include "tests/sim/cable.h"
#include "tests/sim/link_peer.h"
#include "tests/sim/trap_host.h"

namespace sim_test {
namespace {

using Kind = Packet::Kind;

constexpr std::uint32_t kRamScratch = sim::kRamBase + 0x200;
constexpr int kPacketClocks = 12;  // idle bit, 1, 1, eight data bits, stop bit
constexpr int kAckWait = 80;       // clocks after a byte's stop bit to wait for its acknowledge

struct TdoCase {
  const char* name;
  sim::TdoFault fault;
  std::uint32_t ir_capture_seen;
  std::uint32_t idcode_seen;
  std::uint8_t status;
};

class TdoFault : public testing::TestWithParam<TdoCase> {};

TEST_P(TdoFault, HoldsTheLineWhateverTheBoardDrivesAndKeepsTheOtherStatusBits) {
  sim::Board board;
  board.SetTdoFault(GetParam().fault);
  Cable cable(board);
  cable.ResetToIdle();
  EXPECT_EQ(cable.LoadIr(sim::kIrIdcode), GetParam().ir_capture_seen);
  EXPECT_EQ(cable.ScanDr(32), GetParam().idcode_seen);
  EXPECT_EQ(cable.Status(), GetParam().status);
  // The board behind the cable still works: cleared, the fault shows the IDCODE again.
  board.SetTdoFault(sim::TdoFault::kNone);
  EXPECT_EQ(cable.ScanDr(32), sim::kDefaultIdcode);
}

INSTANTIATE_TEST_SUITE_P(Faults, TdoFault,
                         testing::Values(TdoCase{"NoBoardStuckLow", sim::TdoFault::kStuckLow, 0, 0,
                                                 sim::kStatusFixedBits},
                                         TdoCase{"StuckHigh", sim::TdoFault::kStuckHigh, 0x1F,
                                                 0xFFFFFFFF,
                                                 sim::kStatusFixedBits | sim::kStatusTdo}),
                         [](const auto& info) { return std::string(info.param.name); });

class StrayBytes : public testing::TestWithParam<std::uint32_t> {};

TEST_P(StrayBytes, AreQueuedOnEachEntryIntoTheDebugRegisterAndEachWaitsForItsAcknowledge) {
  const std::uint32_t n = GetParam();
  sim::Board board;
  board.SetStrayBytesPerEntry(n);
  Cable cable(board);
  for (int entry = 0; entry < 2; ++entry) {
    SCOPED_TRACE(entry);
    cable.EnterDebugLink();
    LinkPeer peer(cable);
    const std::vector<std::uint8_t> got = peer.Receive(n + 1);
    EXPECT_EQ(got, std::vector<std::uint8_t>(n, sim::kStrayByte));
    EXPECT_EQ(peer.framing_errors, 0);
  }
  EXPECT_EQ(board.Counters().bytes_sent, 2u * n);
}

// The host's connect enters the debug register and leaves it at once for IDCODE; the clock
// that leaves Shift-DR shifts like any other and cuts whatever packet had begun on TDO.
void EnterAndLeaveAtOnce(Cable& cable) {
  cable.EnterDebugLink();
  cable.ResetToIdle();
  cable.LoadIr(sim::kIrIdcode);
  ASSERT_EQ(cable.ScanDr(32), sim::kDefaultIdcode);
}

TEST_P(StrayBytes, AreWholeAtAnEntryAfterEntriesLeftAtOnce) {
  const std::uint32_t n = GetParam();
  sim::Board board;
  board.SetStrayBytesPerEntry(n);
  Cable cable(board);
  for (int visit = 0; visit < 3; ++visit) {
    SCOPED_TRACE(visit);
    EnterAndLeaveAtOnce(cable);
  }
  cable.EnterDebugLink();
  LinkPeer peer(cable);
  EXPECT_EQ(peer.Receive(n + 1), std::vector<std::uint8_t>(n, sim::kStrayByte));
  EXPECT_EQ(peer.framing_errors, 0);
  EXPECT_EQ(board.Counters().bytes_sent, n) << "a packet cut short does not count as sent";
}

INSTANTIATE_TEST_SUITE_P(Counts, StrayBytes, testing::Values(1u, 1023u, 1024u),
                         [](const auto& info) { return std::to_string(info.param) + "PerEntry"; });

TEST(StrayBytes, AnEntrySetsTheCountAndDropsStraysLeftFromBefore) {
  sim::Board board;
  board.SetStrayBytesPerEntry(3);
  Cable cable(board);
  cable.EnterDebugLink();
  LinkPeer first(cable);
  first.auto_ack = false;  // the host takes one and leaves the rest on the link
  ASSERT_EQ(first.Receive(1).size(), 1u);
  cable.EnterDebugLink();
  LinkPeer second(cable);
  second.QueueAck();  // the acknowledge the first stray still waits for
  EXPECT_EQ(second.Receive(4), std::vector<std::uint8_t>(3, sim::kStrayByte));
}

TEST(StrayBytes, StartAfterTheFirstShiftClockSoAnEntryLeftAtOnceLosesNone) {
  // The connect command enters the debug register and leaves it again for IDCODE at once.
  sim::Board board;
  board.SetStrayBytesPerEntry(2);
  Cable cable(board);
  cable.EnterDebugLink();
  EXPECT_FALSE(cable.Tdo());
  cable.ResetToIdle();
  cable.LoadIr(sim::kIrIdcode);
  EXPECT_EQ(cable.ScanDr(32), sim::kDefaultIdcode);
  cable.EnterDebugLink();
  LinkPeer peer(cable);
  EXPECT_EQ(peer.Receive(3), std::vector<std::uint8_t>(2, sim::kStrayByte));
  EXPECT_EQ(peer.framing_errors, 0);
}

TEST(StrayBytes, WaitForTheAcknowledgeBeforeTheNextOne) {
  sim::Board board;
  board.SetStrayBytesPerEntry(3);
  Cable cable(board);
  cable.EnterDebugLink();
  LinkPeer peer(cable);
  peer.auto_ack = false;
  EXPECT_EQ(peer.Receive(3).size(), 1u);
  peer.auto_ack = true;
  peer.QueueAck();
  EXPECT_EQ(peer.Receive(3).size(), 2u);
}

// Sends each byte and reports which were acknowledged, going on after a missing one.
std::vector<bool> AcknowledgedBytes(LinkPeer& peer, const std::vector<std::uint8_t>& bytes) {
  std::vector<bool> acked;
  for (std::uint8_t b : bytes) {
    const std::size_t start = peer.QueueByte(b);
    peer.Run(kPacketClocks + kAckWait);
    acked.push_back(!peer.PacketsFrom(start, Kind::kAck).empty());
  }
  return acked;
}

struct DroppedByte {
  const char* name;
  int k;  // in a block write of 8 bytes: count byte, 4 address bytes, then the data
};

class AckDropped : public testing::TestWithParam<DroppedByte> {};

TEST_P(AckDropped, OnlyTheKthByteCountedFromTheSettingGoesUnacknowledgedAndIsStillStored) {
  const int k = GetParam().k;
  sim::Board board;
  Cable cable(board);
  cable.EnterDebugLink();
  LinkPeer peer(cable);
  // Traffic before the setting does not count.
  ASSERT_TRUE(peer.WriteBlock(kRamScratch, {0, 0, 0, 0}));
  board.DropAckAt(static_cast<std::uint64_t>(k));

  const std::vector<std::uint8_t> data{1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<std::uint8_t> request{static_cast<std::uint8_t>(data.size())};  // write's count
  for (std::uint8_t b : WordBytes(kRamScratch)) request.push_back(b);
  request.insert(request.end(), data.begin(), data.end());
  const std::vector<bool> acked = AcknowledgedBytes(peer, request);
  for (std::size_t i = 0; i < acked.size(); ++i)
    EXPECT_EQ(acked[i], static_cast<int>(i) != k) << "byte " << i;
  for (std::size_t i = 0; i < data.size(); ++i)
    EXPECT_EQ(board.ReadTargetByte(kRamScratch + static_cast<std::uint32_t>(i)), data[i]);
  // One byte only: the next command is acknowledged in full.
  EXPECT_TRUE(peer.WriteBlock(kRamScratch, {9, 9, 9, 9}));
}

INSTANTIATE_TEST_SUITE_P(ByteIndex, AckDropped,
                         testing::Values(DroppedByte{"CountByte", 0},
                                         DroppedByte{"FirstAddressByte", 1},
                                         DroppedByte{"LastAddressByte", 4},
                                         DroppedByte{"FirstDataByte", 5},
                                         DroppedByte{"LastDataByte", 12}),
                         [](const auto& info) { return std::string(info.param.name); });

class ReplyCutOff : public testing::TestWithParam<std::uint32_t> {};

TEST_P(ReplyCutOff, SendsTheLengthByteAndOnlyKDataBytesThenNothing) {
  const std::uint32_t k = GetParam();
  sim::Board board;
  board.CutReplyAfter(k);
  Cable cable(board);
  cable.EnterDebugLink();
  LinkPeer peer(cable);
  const std::vector<std::uint8_t> reply = peer.ReadBlock(board.FlashBase(), 257);
  ASSERT_EQ(reply.size(), 1u + k);
  EXPECT_EQ(reply[0], 0x00);  // still announces 256
  for (std::uint32_t i = 0; i < k; ++i) EXPECT_EQ(reply[1 + i], board.Flash()[i]);
  EXPECT_EQ(board.Commands().back().length, 256u);
  // Until cleared, every reply is cut.
  EXPECT_EQ(peer.ReadBlock(board.FlashBase(), 257).size(), 1u + k);
  board.ClearReplyCutOff();
  EXPECT_EQ(peer.ReadBlock(board.FlashBase(), 257).size(), 257u);
}

INSTANTIATE_TEST_SUITE_P(DataBytes, ReplyCutOff, testing::Values(0u, 1u, 16u, 255u),
                         [](const auto& info) {
                           return "After" + std::to_string(info.param) + "DataBytes";
                         });

TEST(EndlessAcks, TdoCarriesOnlyAcknowledgePatternsAtOnceWhileCommandsStillGoIn) {
  sim::Board board;
  Cable cable(board);
  cable.EnterDebugLink();
  LinkPeer peer(cable);
  board.SetEndlessAcks(true);
  peer.Run(1);
  const std::size_t from = peer.Now();
  peer.QueueAck();  // the opening of a write
  const std::vector<std::uint8_t> data{0x11, 0x22, 0x33, 0x44};
  std::vector<std::uint8_t> request{static_cast<std::uint8_t>(data.size())};  // write's count
  for (std::uint8_t b : WordBytes(kRamScratch)) request.push_back(b);
  request.insert(request.end(), data.begin(), data.end());
  for (std::uint8_t b : request) peer.QueueByte(b);
  peer.Run(400);
  for (std::size_t i = from; i < peer.tdo.size(); ++i)
    ASSERT_EQ(peer.tdo[i], (i - from) % 2 == 0 ? 1 : 0) << "clock " << i;
  EXPECT_TRUE(peer.PacketsFrom(0, Kind::kData).empty());
  EXPECT_EQ(board.ReadTargetWord(kRamScratch), 0x44332211u);

  board.SetEndlessAcks(false);
  peer.Run(4);
  const std::size_t quiet = peer.Now();
  peer.Run(100);
  for (std::size_t i = quiet; i < peer.tdo.size(); ++i) EXPECT_EQ(peer.tdo[i], 0);
}

TEST(CpuControlReadFault, HidesTheHaltFromReadsButTheCpuHaltsAndTheTrapStarts) {
  TrapHost host;
  constexpr std::uint32_t kFixed = 0x00000000;
  host.board.SetCpuControlReadFault(kFixed);
  ASSERT_TRUE(host.WriteWord(sim::kRegCpuControl, sim::kCpuControlHalt));
  EXPECT_EQ(host.ReadWord(sim::kRegCpuControl), kFixed);
  EXPECT_TRUE(host.board.CpuHalted());
  host.Connect();  // a host that goes on regardless
  EXPECT_TRUE(host.board.TrapRunning());
  host.board.SetCpuControlReadFault(std::nullopt);
  ASSERT_TRUE(host.WriteWord(sim::kRegCpuControl, sim::kCpuControlHalt));
  EXPECT_EQ(host.ReadWord(sim::kRegCpuControl), sim::kCpuControlHalt);
}

struct JtiptrCase {
  const char* name;
  bool connect;
  std::uint32_t fixed;
};

class JtiptrReadFault : public testing::TestWithParam<JtiptrCase> {};

TEST_P(JtiptrReadFault, GivesTheFixedValueWhateverTheTrapDoes) {
  TrapHost host;
  if (GetParam().connect) host.Connect();
  const bool running = host.board.TrapRunning();
  EXPECT_EQ(running, GetParam().connect);
  host.board.SetJtiptrReadFault(GetParam().fixed);
  EXPECT_EQ(host.ReadWord(sim::kRegJtiptr), GetParam().fixed);
  EXPECT_EQ(host.board.TrapRunning(), running);
  host.board.SetJtiptrReadFault(std::nullopt);
  // Without the fault, where the CPU is: in its loop at the load address, or nowhere.
  const std::uint32_t jtiptr = host.ReadWord(sim::kRegJtiptr);
  if (GetParam().connect) {
    EXPECT_EQ(jtiptr, host.board.Cpu().Iptr());
    EXPECT_LE(jtiptr - sim::kTrapLoadAddress, 1u) << std::hex << jtiptr;
  } else {
    EXPECT_EQ(jtiptr, sim::kJtiptrNoTrap);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, JtiptrReadFault,
                         testing::Values(JtiptrCase{"JustBelowTheTrapWhileItRuns", true,
                                                    0x80000100},
                                         JtiptrCase{"InTheTrapWithoutOne", false, 0x80000200}),
                         [](const auto& info) { return std::string(info.param.name); });

// The TDO levels the host reads over `reads` status reads while the board idles in Shift-DR.
std::vector<int> IdleSamples(sim::Board& board, int reads) {
  Cable cable(board);
  cable.EnterDebugLink();
  LinkPeer peer(cable);
  peer.Run(reads);
  return peer.tdo;
}

TEST(TdoBitErrors, InvertWhatTheHostReadsAtTheRateAskedTheSameForTheSameSeed) {
  constexpr int kReads = 200000;
  constexpr std::uint32_t kPerMillion = 500;  // about 100 errors in kReads
  constexpr std::uint64_t kSeed = 18;
  sim::Board one, same, other;
  one.SetTdoBitErrors(kPerMillion, kSeed);
  same.SetTdoBitErrors(kPerMillion, kSeed);
  other.SetTdoBitErrors(kPerMillion, kSeed + 1);
  const std::vector<int> seen = IdleSamples(one, kReads);
  EXPECT_EQ(IdleSamples(same, kReads), seen);
  EXPECT_NE(IdleSamples(other, kReads), seen);
  // An idle link sends 0s: every 1 the host sees is an error, and the board counts each.
  const auto ones = static_cast<std::uint64_t>(std::count(seen.begin(), seen.end(), 1));
  EXPECT_EQ(one.Counters().tdo_errors, ones);
  EXPECT_GT(ones, 50u);
  EXPECT_LT(ones, 200u);
}

TEST(TdoBitErrors, LeaveTheBoardItselfAsItWas) {
  sim::Board board;
  board.SetTdoBitErrors(200000, 3);  // one read in five
  Cable cable(board);
  cable.EnterDebugLink();
  LinkPeer peer(cable);
  peer.auto_ack = false;  // the errors must not make the peer answer bytes that never came
  // A write of one word, sent whole whatever the peer makes of the acknowledges.
  std::vector<std::uint8_t> request{0x04};
  for (std::uint8_t b : WordBytes(kRamScratch)) request.push_back(b);
  for (std::uint8_t b : {0x78, 0x56, 0x34, 0x12}) request.push_back(b);
  for (std::uint8_t b : request) {
    peer.QueueByte(b);
    peer.Run(kPacketClocks + kAckWait);
  }
  EXPECT_EQ(board.ReadTargetWord(kRamScratch), 0x12345678u);
  board.SetTdoBitErrors(0, 3);
  const std::vector<int> clean = IdleSamples(board, 1000);
  EXPECT_EQ(std::count(clean.begin(), clean.end(), 1), 0);
}

// BYPASS echoes TDI one clock later: every 1 that comes out of a stream of 0s is a bit the
// board took inverted. The samples, each the bit shifted in on the clock before it.
std::vector<int> ShiftedThroughBypass(sim::Board& board, int clocks, std::uint64_t& errors) {
  Cable cable(board);
  cable.ResetToIdle();
  cable.LoadIr(sim::kIrBypass);
  cable.Walk("100");  // Select-DR-Scan, Capture-DR, Shift-DR
  const std::uint64_t before = board.Counters().tdi_errors;
  std::vector<int> samples;
  for (int i = 0; i < clocks; ++i) {
    const int sample = cable.Clock(false, false);
    if (i > 0) samples.push_back(sample);  // the first shows the capture's 0
  }
  errors = board.Counters().tdi_errors - before;
  samples.push_back(cable.Clock(false, false));  // the last bit shifted in
  return samples;
}

TEST(TdiBitErrors, InvertWhatTheBoardShiftsInAtTheRateAskedTheSameForTheSameSeed) {
  constexpr int kClocks = 200000;
  constexpr std::uint32_t kPerBillion = 500000;  // 500 per million: about 100 in kClocks
  constexpr std::uint64_t kSeed = 18;
  sim::Board one, same, other;
  one.SetTdiBitErrors(kPerBillion, kSeed);
  same.SetTdiBitErrors(kPerBillion, kSeed);
  other.SetTdiBitErrors(kPerBillion, kSeed + 1);
  std::uint64_t errors = 0, ignored = 0;
  const std::vector<int> seen = ShiftedThroughBypass(one, kClocks, errors);
  EXPECT_EQ(ShiftedThroughBypass(same, kClocks, ignored), seen);
  EXPECT_NE(ShiftedThroughBypass(other, kClocks, ignored), seen);
  const auto ones = static_cast<std::uint64_t>(std::count(seen.begin(), seen.end(), 1));
  EXPECT_EQ(errors, ones);
  EXPECT_GT(ones, 50u);
  EXPECT_LT(ones, 200u);
  EXPECT_EQ(one.Counters().tdo_errors, 0u);
}

// What a TDI error in a data bit does: the board stores the wrong byte and acknowledges it, so
// nothing on the link tells the host.
TEST(MisreceivedByte, IsStoredAsReceivedAndAcknowledged) {
  sim::Board board;
  Cable cable(board);
  cable.EnterDebugLink();
  LinkPeer peer(cable);
  board.MisreceiveByteAt(5, 0x80);  // count, four address bytes, then the first data byte
  EXPECT_TRUE(peer.WriteBlock(kRamScratch, {0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(board.ReadTargetWord(kRamScratch), 0x04030281u);
  EXPECT_TRUE(board.Violations().empty());
}

TEST(QueuedStrays, GoOutAtOnceBetweenCommandsEachAfterTheAcknowledgeOfTheOneBefore) {
  sim::Board board;
  Cable cable(board);
  cable.EnterDebugLink();
  LinkPeer peer(cable);
  ASSERT_EQ(peer.ReadBlock(kRamScratch, 257).size(), 257u);
  board.QueueStrayBytes(2);
  board.QueueStrayBytes(1);  // added to, not replaced
  const std::size_t from = peer.Now();
  EXPECT_EQ(peer.Receive(4), std::vector<std::uint8_t>(3, sim::kStrayByte));
  const std::vector<Packet> strays = peer.PacketsFrom(from, Kind::kData);
  ASSERT_FALSE(strays.empty());
  EXPECT_LT(strays.front().start - from, 4u) << "a queued stray starts within a few clocks";
}

TEST(LostHostAck, LeavesTheBoardWaitingUntilTheNextAcknowledge) {
  sim::Board board;
  board.SetStrayBytesPerEntry(3);
  board.LoseHostAckAt(1);  // the acknowledge of the second stray
  Cable cable(board);
  cable.EnterDebugLink();
  LinkPeer peer(cable);
  EXPECT_EQ(peer.Receive(3).size(), 2u);
  peer.auto_ack = false;
  EXPECT_TRUE(peer.Receive(1).empty()) << "nothing while the board waits";
  peer.QueueAck();  // what a host that never saw the byte can send: a bare acknowledge
  peer.auto_ack = true;
  EXPECT_EQ(peer.Receive(2), std::vector<std::uint8_t>(1, sim::kStrayByte));
}

TEST(CorruptedReplyByte, GoesOutWrongOnceInTheReplyNamedWhileMemoryKeepsItRight) {
  sim::Board board;
  board.CorruptReplyByte(1, 5, 0x81);  // the second reply from now on
  board.CorruptReplyByte(1, 9, 0x10);
  Cable cable(board);
  cable.EnterDebugLink();
  LinkPeer peer(cable);
  const std::uint32_t address = board.FlashBase();
  std::vector<std::uint8_t> right(board.Flash().begin(), board.Flash().begin() + 256);
  right.insert(right.begin(), 0x00);  // the length byte: 256
  EXPECT_EQ(peer.ReadBlock(address, 257), right);
  std::vector<std::uint8_t> wrong = right;
  wrong[1 + 5] ^= 0x81;
  wrong[1 + 9] ^= 0x10;
  EXPECT_EQ(peer.ReadBlock(address, 257), wrong);
  EXPECT_EQ(peer.ReadBlock(address, 257), right);
  EXPECT_EQ(peer.framing_errors, 0);
}

}  // namespace
}  // namespace sim_test
