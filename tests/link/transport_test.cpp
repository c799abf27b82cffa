// Byte framing on the debug link, clock by clock against a scripted target.
#include <gtest/gtest.h>

#include "link/debug_link.h"
#include "tests/link/link_script.h"
#include "tests/support/fake_ui.h"
#include "tests/support/recording_port.h"

namespace {

using link_testing::DecodeTdi;
using link_testing::TdoScript;
using Bits = std::vector<int>;

// A test scripts the TDO samples the target will give, runs a wait, send or receive on the link,
// then compares the recorded port traffic: TDI at the rising edges, the number of samples and, on
// the checked link, the number of port writes. Calls travel from DebugLink through JtagTap to the
// recorded port, so the counts are exact clocks. A script must be in place before the call,
// because its samples are read while the call runs. The link stays in its default exact mode
// unless a test sets Mode to kChecked, and the expected counts differ between the two.
class TransportTest : public ::testing::Test {
 protected:
  void Script(const TdoScript& s) { port.record->ScriptTdo(s.bits()); }
  // Clocks are counted as rising edges, not as port writes, because setup bytes add writes without
  // adding a clock.
  int Clocks() const { return static_cast<int>(port.record->TdiAtRisingEdges().size()); }
  int Samples() const { return port.record->ReadCount(); }
  Bits Tdi() const { return port.record->TdiAtRisingEdges(); }

  // Members initialise in declaration order: port and ticks must stand before tap, and tap before
  // link, because the later initialisers use the members above them.
  testing_support::RecordedPort port;
  testing_support::FakeTicks ticks;
  jtag::JtagTap tap{port.lpt, ticks};
  debuglink::DebugLink link{tap};
};

struct WaitCase {
  const char* name;
  std::string tdo;  // then 0s
  std::int32_t limit;
  bool found;
  int clocks;
};

class StartWait : public TransportTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(StartWait, EndsOnZeroOneOneOrAfterLimitClocksWithoutAnAcknowledge) {
  const auto& c = GetParam();
  port.record->ScriptTdo(c.tdo);
  EXPECT_EQ(link.WaitStartPattern(c.limit), c.found);
  EXPECT_EQ(Clocks(), c.clocks);
  // One sample per clock, and TDI at 0 throughout: a 1 sent while waiting could pass for a start
  // bit or an acknowledge.
  EXPECT_EQ(Samples(), c.clocks);
  EXPECT_EQ(Tdi(), Bits(static_cast<std::size_t>(c.clocks), 0));
}

// ZerosThen(2022, "10") puts the 1 on clock 2023 and the closing 0 on clock 2024.
std::string ZerosThen(int zeros, const std::string& tail) {
  return std::string(static_cast<std::size_t>(zeros), '0') + tail;
}

// A 1 followed by a 0 is an acknowledge, not a start, and begins the limit afresh. In
// AckOnTheLastClockRestartsTheCount it completes on clock 2024 and 2023 more clocks follow, 4047
// in all, so its closing 0 already counts as the first clock of the new limit.
// StartsOnTheFirstTwoOnes ends on clock 3 and leaves the third 1 unread for the data.
INSTANTIATE_TEST_SUITE_P(
    Patterns, StartWait,
    ::testing::Values(WaitCase{"OneOneInTheFirstTwoSamples", "11", 2024, true, 2},
                      WaitCase{"AfterIdle", "00011", 2024, true, 5},
                      WaitCase{"SilenceRunsTheLimit", "", 2024, false, 2024},
                      WaitCase{"ZeroLimitGivesNoClock", "11", 0, false, 0},
                      WaitCase{"NegativeLimitGivesNoClock", "11", -3, false, 0},
                      WaitCase{"AckOnTheLastClockRestartsTheCount", ZerosThen(2022, "10"), 2024,
                               false, 2024 + 2023},
                      WaitCase{"AckThenDataPacket", ZerosThen(100, "10011"), 2024, true, 105},
                      WaitCase{"StartsOnTheFirstTwoOnes", "0111", 2024, true, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Since an acknowledge restarts the limit, a target repeating 10 would hold the wait for ever
// without this second bound. The script holds 1034 pairs, 2068 samples, so acknowledges are still
// arriving when the wait gives up at 64 * 16 = 1024 clocks.
TEST_F(TransportTest, EndlessAcknowledgesEndWithinSixtyFourTimesTheLimit) {
  std::string acks;
  for (int i = 0; i < 64 * 16 + 10; ++i) acks += "10";
  port.record->ScriptTdo(acks);
  EXPECT_FALSE(link.WaitStartPattern(16));
  EXPECT_EQ(Clocks(), 64 * 16);
}

// The line counts as 0 before the first sample, so 10 is found in two clocks. In 110 the 1 before
// the 0 follows another 1, so the wait runs its full 64 clocks.
TEST_F(TransportTest, AckWaitNeedsTheOneToFollowAZero) {
  struct {
    const char* tdo;
    bool found;
    int clocks;
  } cases[] = {{"10", true, 2}, {"0010", true, 4}, {"110", false, 64}, {"", false, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tdo);
    port.record->Clear();
    // The old script goes too, so that no row can meet samples left over from the row before.
    port.record->tdo_script.clear();
    port.record->ScriptTdo(std::string(c.tdo));
    EXPECT_EQ(link.WaitAckPattern(debuglink::kAckWaitLimit), c.found);
    EXPECT_EQ(Clocks(), c.clocks);
  }
}

// Three clocks find the start and eight read the data. The acknowledging 1 goes out on the fifth
// data clock, while the later bits are still to be read.
TEST_F(TransportTest, ReceivesA5AndAcknowledgesOnDataBitFour) {
  Script(TdoScript().Packet(0xA5));
  std::uint8_t byte = 0;
  ASSERT_TRUE(link.LinkReceiveByte(byte));
  EXPECT_EQ(byte, 0xA5);
  const Bits tdi = Tdi();
  ASSERT_EQ(tdi.size(), 3u + 8u);
  EXPECT_EQ(Bits(tdi.begin() + 3, tdi.end()), (Bits{0, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(TransportTest, ReceiveTimeoutGivesFalseAndZero) {
  link.ReceiveWaitLimit = 50;
  // The preset value shows that a failed receive overwrites the byte with 0. Exactly 50 clocks
  // means that no data clocks follow a failed wait.
  std::uint8_t byte = 0x5A;
  EXPECT_FALSE(link.LinkReceiveByte(byte));
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(Clocks(), 50);
}

// The twelve clocks are one idle 0, two start 1s, eight data bits with the lowest first, and a
// closing 0.
TEST_F(TransportTest, SendsOneAsIdleStartBitsDataThenZeros) {
  Script(TdoScript().AckOnDataClock(7));
  EXPECT_TRUE(link.LinkSendByte(0x01));
  EXPECT_EQ(Tdi(), (Bits{0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Samples(), 8);  // the data clocks only: the acknowledge came in time
}

// With an acknowledge in time the exact link takes 3 + 8 + 1 = 12 clocks and the checked link 2 +
// 8 + 1 = 11. After a late wait of four clocks they take 16 and 14.
struct AckCase {
  const char* name;
  std::string tdo;  // samples from the first data clock on, then 0s
  bool acked;
  int clocks;          // the exact link: idle bit, packet, one more clock after a late wait
  int checked_clocks;  // the checked link: the packet, its stop bit the late wait's first clock
};

class SendAcknowledge : public TransportTest, public ::testing::WithParamInterface<AckCase> {};

TEST_P(SendAcknowledge, CountsTheLeadingOneDuringDataOrTheFullPatternAfter) {
  port.record->ScriptTdo(GetParam().tdo);
  EXPECT_EQ(link.LinkSendByte(0x5A), GetParam().acked);
  EXPECT_EQ(Clocks(), GetParam().clocks);
  const Bits tdi = Tdi();
  EXPECT_EQ(Bits(tdi.begin() + 11, tdi.end()), Bits(tdi.size() - 11, 0));
}

TEST_P(SendAcknowledge, OnTheCheckedLinkCountsTheSameWithoutTheIdleClocks) {
  link.Mode = debuglink::LinkMode::kChecked;
  port.record->ScriptTdo(GetParam().tdo);
  EXPECT_EQ(link.LinkSendByte(0x5A), GetParam().acked);
  EXPECT_EQ(Clocks(), GetParam().checked_clocks);
  const Bits tdi = Tdi();
  // Two start bits, then 0x5A with its lowest bit first: 0, 1, 0, 1, 1, 0, 1, 0.
  EXPECT_EQ(Bits(tdi.begin(), tdi.begin() + 10), (Bits{1, 1, 0, 1, 0, 1, 1, 0, 1, 0}));
  EXPECT_EQ(Bits(tdi.begin() + 10, tdi.end()), Bits(tdi.size() - 10, 0));
}

// AtTheEndOfTheLateWait and Never use the same 76 and 74 clocks, so only the result tells them
// apart. In the last case the 1 before the closing 0 follows another 1, which is no acknowledge
// once the data are out.
INSTANTIATE_TEST_SUITE_P(
    Timing, SendAcknowledge,
    ::testing::Values(AckCase{"OnTheEighthDataClock", "00000001", true, 12, 11},
                      AckCase{"OnTheThirdDataClock", "00111111", true, 12, 11},
                      AckCase{"OnTheFirstDataClock", "11111111", true, 12, 11},
                      AckCase{"InTheLateWait",
                              "00000000"
                              "0010",
                              true, 3 + 8 + 4 + 1, 2 + 8 + 4},
                      AckCase{"AtTheEndOfTheLateWait", "00000000" + ZerosThen(62, "10"), true,
                              3 + 8 + 64 + 1, 2 + 8 + 64},
                      AckCase{"Never", "", false, 76, 74},
                      AckCase{"OnlyOnesAfterAOneInTheWait",
                              "00000000"
                              "0111",
                              false, 76, 74}),
    [](const auto& info) { return std::string(info.param.name); });

// The checked link: one write per edge, and bytes back to back, each beginning right after the
// stop bit of the one before. Only the very first clock, whose lines no clock before it knew,
// writes a setup byte.
class CheckedTransport : public TransportTest {
 protected:
  CheckedTransport() { link.Mode = debuglink::LinkMode::kChecked; }
  int Writes() const { return static_cast<int>(port.record->Writes().size()); }
};

TEST_F(CheckedTransport, SendsOneAsStartBitsDataAndTheStopBit) {
  Script(TdoScript().AckOnDataClock(7));
  EXPECT_TRUE(link.LinkSendByte(0x01));
  EXPECT_EQ(Tdi(), (Bits{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Samples(), 8);
  // One setup byte and two edges for each of 11 clocks make 23 writes.
  EXPECT_EQ(Writes(), 1 + 2 * 11);
  // The stop bit's falling edge already raises TDI for another byte's first 1.
  EXPECT_EQ(port.record->Writes().back(), jtag::kTdiBit);
}

TEST_F(CheckedTransport, SendsAWordsFourBytesBackToBack) {
  Script(TdoScript().AckedSend().AckedSend().AckedSend().AckedSend());
  EXPECT_TRUE(link.LinkSendWord(0x80000000));
  EXPECT_EQ(Clocks(), 4 * 11);
  EXPECT_EQ(DecodeTdi(Tdi()).bytes, (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x80}));
  // For 44 clocks that is 89 writes: a single setup byte serves all four bytes, because each stop
  // bit leaves TDI ready for the next start.
  EXPECT_EQ(Writes(), 1 + 2 * Clocks());
}

TEST_F(CheckedTransport, ReceivesA5AndAcknowledgesOnDataBitFourAtTwoWritesAClock) {
  Script(TdoScript().Packet(0xA5));
  std::uint8_t byte = 0;
  ASSERT_TRUE(link.LinkReceiveByte(byte));
  EXPECT_EQ(byte, 0xA5);
  EXPECT_EQ(Tdi(), (Bits{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(Samples(), 11);
  EXPECT_EQ(Writes(), 2 * 11);
}

// A receive after a send pays for the guess that another byte would follow: one setup write.
TEST_F(CheckedTransport, AReceiveAfterASendWritesItsSetupByteFirst) {
  Script(TdoScript().AckedSend().Packet(0x3C));
  ASSERT_TRUE(link.LinkSendByte(0x01));
  port.record->Clear();
  std::uint8_t byte = 0;
  ASSERT_TRUE(link.LinkReceiveByte(byte));
  EXPECT_EQ(byte, 0x3C);
  const std::vector<std::uint8_t> writes = port.record->Writes();
  ASSERT_FALSE(writes.empty());
  // The send left TDI raised, so this write lowers it before the receive's first clock.
  EXPECT_EQ(writes.front(), 0x00);
  EXPECT_EQ(Writes(), 1 + 2 * 11);
}

TEST_F(TransportTest, WordGoesLeastSignificantByteFirst) {
  Script(TdoScript().AckedSend().AckedSend().AckedSend().AckedSend());
  EXPECT_TRUE(link.LinkSendWord(0x80000000));
  EXPECT_EQ(DecodeTdi(Tdi()).bytes, (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x80}));
}

// The missing second acknowledge makes the result false but must not cut the word short.
TEST_F(TransportTest, WordSendsAllFourBytesEvenAfterAMissingAcknowledge) {
  Script(TdoScript().AckedSend().UnackedSend().AckedSend().AckedSend());
  EXPECT_FALSE(link.LinkSendWord(0x44332211));
  EXPECT_EQ(DecodeTdi(Tdi()).bytes, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
}

}  // namespace
