// Memory commands on the link: what goes out, what comes back, and when they give up.
#include <gtest/gtest.h>

#include <numeric>

#include "link/debug_link.h"
#include "tests/link/link_script.h"
#include "tests/support/fake_ui.h"
#include "tests/support/recording_port.h"

namespace {

using link_testing::DecodeTdi;
using link_testing::TdoScript;
using Bytes = std::vector<std::uint8_t>;

// A short start-wait budget keeps the scripts small; the logic does not depend on its size.
constexpr std::int32_t kWait = 8;

class MemoryAccessTest : public ::testing::Test {
 protected:
  MemoryAccessTest() {
    link.ReceiveWaitLimit = kWait;
    tap.EnterDebugDR();
    port.record->Clear();
  }
  void Script(const TdoScript& s) { port.record->ScriptTdo(s.bits()); }
  // TDI as packets, after the clocks that entered the debug data register.
  link_testing::SentPackets Sent() const { return DecodeTdi(port.record->TdiAtRisingEdges()); }

  // A drained link, the five request bytes acknowledged, then a reply.
  static TdoScript ReadRequest() {
    TdoScript s;
    s.Silence(kWait);
    for (int i = 0; i < 5; ++i) s.AckedSend();
    return s;
  }
  static TdoScript Reply(std::uint8_t length, int data_bytes, std::uint8_t first = 0) {
    TdoScript s = ReadRequest();
    s.Packet(length);
    for (int i = 0; i < data_bytes; ++i) s.Packet(static_cast<std::uint8_t>(first + i));
    return s;
  }

  testing_support::RecordedPort port;
  testing_support::FakeTicks ticks;
  jtag::JtagTap tap{port.lpt, ticks};
  debuglink::DebugLink link{tap};
};

struct LengthCase {
  std::uint8_t length_byte;
  int block;
};

class ReplyLength : public MemoryAccessTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ReplyLength, LowTwoBitsAreIgnoredAndZeroMeansAFullBlock) {
  const int n = GetParam().block;
  Script(Reply(GetParam().length_byte, n, 0x30));
  std::vector<std::uint8_t> buffer(debuglink::kMaxBlock, 0xEE);
  EXPECT_EQ(link.PeekBlock(0x7FF00000, buffer.data()), n);
  for (int i = 0; i < n; ++i) ASSERT_EQ(buffer[i], static_cast<std::uint8_t>(0x30 + i)) << i;
  if (n < debuglink::kMaxBlock) {
    EXPECT_EQ(buffer[n], 0xEE);
  }
}

INSTANTIATE_TEST_SUITE_P(LengthBytes, ReplyLength,
                         ::testing::Values(LengthCase{0, 256}, LengthCase{1, 256},
                                           LengthCase{2, 256}, LengthCase{3, 256},
                                           LengthCase{0x07, 4}, LengthCase{0x40, 64},
                                           LengthCase{0xFF, 252}),
                         [](const auto& info) {
                           return "Length" + std::to_string(info.param.length_byte);
                         });

TEST_F(MemoryAccessTest, BlockReadSendsCommandOneThenTheAddressLowByteFirst) {
  Script(Reply(0x04, 4));
  std::uint8_t buffer[debuglink::kMaxBlock];
  EXPECT_EQ(link.PeekBlock(0x3000, buffer), 4);
  const auto sent = Sent();
  EXPECT_EQ(sent.bytes, (Bytes{0x01, 0x00, 0x30, 0x00, 0x00}));
  EXPECT_EQ(sent.acks, 1 + 4);  // one for the length byte, one per data byte
}

TEST_F(MemoryAccessTest, MissingLengthByteCostsOneDataReceiveThenFails) {
  Script(ReadRequest());
  std::uint8_t buffer[debuglink::kMaxBlock];
  EXPECT_EQ(link.PeekBlock(0x3000, buffer), 0);
  // Drain, five sends, the length wait and exactly one data wait.
  EXPECT_EQ(port.record->ReadCount(), kWait + 5 * 8 + kWait + kWait);
}

TEST_F(MemoryAccessTest, UnacknowledgedRequestStillReceivesOnceThenFails) {
  TdoScript s;
  s.Silence(kWait).UnackedSend();
  for (int i = 0; i < 4; ++i) s.AckedSend();
  s.Packet(0x04).Packet(0xAB);
  Script(s);
  std::uint8_t buffer[debuglink::kMaxBlock] = {};
  EXPECT_EQ(link.PeekBlock(0x3000, buffer), 0);
  EXPECT_EQ(buffer[0], 0);  // the byte was received but not stored
  EXPECT_TRUE(port.record->tdo_script.empty());
}

TEST_F(MemoryAccessTest, CutOffReplyFailsAndKeepsWhatCame) {
  Script(Reply(0x40, 3, 0x10));
  std::uint8_t buffer[debuglink::kMaxBlock] = {};
  EXPECT_EQ(link.PeekBlock(0x3000, buffer), 0);
  EXPECT_EQ((Bytes(buffer, buffer + 4)), (Bytes{0x10, 0x11, 0x12, 0x00}));
}

TEST_F(MemoryAccessTest, WordReadKeepsTheFirstFourBytesOfAFullBlock) {
  Script(Reply(0x00, 256, 0x01));
  std::uint32_t word = 0;
  EXPECT_TRUE(link.PeekWord(0x3000, word));
  EXPECT_EQ(word, 0x04030201u);
}

TEST_F(MemoryAccessTest, FailedWordReadGivesZero) {
  Script(ReadRequest());
  std::uint32_t word = 0xDEADBEEF;
  EXPECT_FALSE(link.PeekWord(0x3000, word));
  EXPECT_EQ(word, 0u);
}

TEST_F(MemoryAccessTest, WordWriteOpensWithAnAcknowledgeThenCountAddressValue) {
  TdoScript s;
  s.Silence(kWait);
  for (int i = 0; i < 9; ++i) s.AckedSend();
  Script(s);
  EXPECT_TRUE(link.PokeWord(0x3004, 0x80000000));
  const auto tdi = port.record->TdiAtRisingEdges();
  ASSERT_GE(tdi.size(), static_cast<std::size_t>(kWait + 3));
  EXPECT_EQ((std::vector<int>(tdi.begin() + kWait, tdi.begin() + kWait + 3)),
            (std::vector<int>{0, 1, 0}));
  const auto sent = Sent();
  EXPECT_EQ(sent.bytes, (Bytes{0x04, 0x04, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}));
  EXPECT_EQ(sent.acks, 1);
}

TEST_F(MemoryAccessTest, WordWriteSendsEveryByteAndFailsOnAnyMissingAcknowledge) {
  TdoScript s;
  s.Silence(kWait).UnackedSend();
  for (int i = 0; i < 8; ++i) s.AckedSend();
  Script(s);
  EXPECT_FALSE(link.PokeWord(0x3004, 0x11223344));
  EXPECT_EQ(Sent().bytes.size(), 9u);
}

TEST_F(MemoryAccessTest, BlockWriteOfTwoHundredFiftyTwoBytes) {
  TdoScript s;
  s.Silence(kWait);
  for (int i = 0; i < 5 + 252; ++i) s.AckedSend();
  Script(s);
  Bytes data(252);
  std::iota(data.begin(), data.end(), 0);
  EXPECT_EQ(link.PokeBlock(0x80000140, data.data(), 252), 252);
  Bytes expected{0xFC, 0x40, 0x01, 0x00, 0x80};
  expected.insert(expected.end(), data.begin(), data.end());
  EXPECT_EQ(Sent().bytes, expected);
}

TEST_F(MemoryAccessTest, BlockWriteStopsAtTheFirstUnacknowledgedDataByte) {
  TdoScript s;
  s.Silence(kWait);
  for (int i = 0; i < 5 + 2; ++i) s.AckedSend();
  s.UnackedSend();
  for (int i = 0; i < 10; ++i) s.AckedSend();
  Script(s);
  const Bytes data{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
  EXPECT_EQ(link.PokeBlock(0x80000000, data.data(), 8), 0);
  EXPECT_EQ(Sent().bytes, (Bytes{0x08, 0x00, 0x00, 0x00, 0x80, 0xA0, 0xA1, 0xA2}));
}

TEST_F(MemoryAccessTest, BlockWriteSendsNoDataWhenTheAddressIsNotAcknowledged) {
  TdoScript s;
  s.Silence(kWait).AckedSend().AckedSend().UnackedSend().AckedSend().AckedSend();
  for (int i = 0; i < 4; ++i) s.AckedSend();
  Script(s);
  const Bytes data{1, 2, 3, 4};
  EXPECT_EQ(link.PokeBlock(0x80000000, data.data(), 4), 0);
  EXPECT_EQ(Sent().bytes.size(), 5u);
}

TEST_F(MemoryAccessTest, BlockWriteLengthOutsideItsRangeSendsNothing) {
  const Bytes data(255, 0x11);
  for (int len : {0, 253, 255}) {
    SCOPED_TRACE(len);
    EXPECT_EQ(link.PokeBlock(0x80000000, data.data(), static_cast<std::uint8_t>(len)), 0);
  }
  EXPECT_TRUE(port.record->accesses.empty());
}

struct OddLengthCase {
  std::uint8_t len;
  std::uint8_t count_byte;
};

class OddLengthBlockWrite : public MemoryAccessTest,
                            public ::testing::WithParamInterface<OddLengthCase> {};

TEST_P(OddLengthBlockWrite, CountCoversEveryByteSentWithZeroPadding) {
  const auto& c = GetParam();
  TdoScript s;
  s.Silence(kWait);
  for (int i = 0; i < 5 + c.count_byte; ++i) s.AckedSend();
  Script(s);
  Bytes data(c.len, 0x77);
  EXPECT_EQ(link.PokeBlock(0x80000000, data.data(), c.len), c.len);
  Bytes expected{c.count_byte, 0x00, 0x00, 0x00, 0x80};
  expected.insert(expected.end(), data.begin(), data.end());
  expected.resize(5 + c.count_byte, 0x00);
  EXPECT_EQ(Sent().bytes, expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, OddLengthBlockWrite,
                         ::testing::Values(OddLengthCase{1, 4}, OddLengthCase{3, 4},
                                           OddLengthCase{4, 4}, OddLengthCase{5, 8},
                                           OddLengthCase{148, 148}, OddLengthCase{251, 252}),
                         [](const auto& info) { return "Len" + std::to_string(info.param.len); });

struct DrainCase {
  const char* name;
  int stray;
  bool read_goes_on;
  bool write_goes_on;
};

// A drain that gives up makes one more receive after its allowed calls; each stray packet
// costs 11 samples (stop/idle bit, two leading 1s, eight data bits), a timeout kWait.
int ReadsOfAFailedDrain(int calls, int stray) {
  constexpr int kPacketSamples = 11;
  return calls * kPacketSamples + (stray > calls ? kPacketSamples : kWait);
}

class DrainBound : public MemoryAccessTest, public ::testing::WithParamInterface<DrainCase> {};

TEST_P(DrainBound, ReadToleratesUpTo1023StrayBytesAndAWriteUpTo1022) {
  const auto& c = GetParam();
  auto strays = [&] {
    TdoScript s;
    for (int i = 0; i < c.stray; ++i) s.Packet(0x5A);
    return s;
  };
  {
    TdoScript s = strays();
    s.Silence(kWait);
    Script(s);
    std::uint8_t buffer[debuglink::kMaxBlock];
    link.PeekBlock(0x3000, buffer);
    EXPECT_EQ(Sent().bytes.size() > 0, c.read_goes_on) << "read";
    if (!c.read_goes_on) {
      EXPECT_EQ(port.record->ReadCount(), ReadsOfAFailedDrain(debuglink::kPeekDrainCalls, c.stray));
    }
  }
  port.record->tdo_script.clear();
  port.record->Clear();
  {
    TdoScript s = strays();
    s.Silence(kWait);
    Script(s);
    link.PokeWord(0x3004, 0);
    EXPECT_EQ(Sent().bytes.size() > 0, c.write_goes_on) << "write";
    if (!c.write_goes_on) {
      EXPECT_EQ(port.record->ReadCount(), ReadsOfAFailedDrain(debuglink::kPokeDrainCalls, c.stray));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Strays, DrainBound,
                         ::testing::Values(DrainCase{"None", 0, true, true},
                                           DrainCase{"S1022", 1022, true, true},
                                           DrainCase{"S1023", 1023, true, false},
                                           DrainCase{"S1024", 1024, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
