// The TAP walks as TMS/TDI sequences at the rising edges.
#include <gtest/gtest.h>

#include "jtag/cable.h"
#include "jtag/jtag_tap.h"
#include "tests/support/fake_ui.h"
#include "tests/support/recording_port.h"

namespace {

using testing_support::FakeTicks;
using testing_support::FakeUi;
using testing_support::RecordedPort;
using Bits = std::vector<int>;

// Tms() and Tdi() decode everything recorded since the last Clear(), one entry per rising TCK
// edge, so the expected walks hold however many setup writes a clock takes.
class TapSequenceTest : public ::testing::Test {
 protected:
  Bits Tms() const { return port.record->TmsAtRisingEdges(); }
  Bits Tdi() const { return port.record->TdiAtRisingEdges(); }

  RecordedPort port;
  FakeTicks ticks;
  jtag::JtagTap tap{port.lpt, ticks};
};

// Five ones bring a TAP controller to Test-Logic-Reset from whatever state it was in; the zero
// then steps to Run-Test/Idle, where kShiftIrTms begins.
const Bits kResetTms = {1, 1, 1, 1, 1, 0};
// Run-Test/Idle to Shift-IR, five shift bits (TMS 1 on the last), Exit1-IR to Update-IR.
const Bits kShiftIrTms = {1, 1, 0, 0, 0, 0, 0, 0, 1, 1};
// From Update-IR through Select-DR-Scan and Capture-DR into Shift-DR.
const Bits kToShiftDrTms = {1, 0, 0};

Bits Concat(std::initializer_list<Bits> parts) {
  Bits out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(TapSequenceTest, TapResetIsFiveTmsOnesThenAZeroAndClearsDebugDrReady) {
  // Set by hand, so that the check below sees TapReset clear it.
  tap.DebugDrReady = true;
  tap.TapReset();
  EXPECT_EQ(Tms(), kResetTms);
  EXPECT_EQ(Tdi(), Bits(6, 0));
  EXPECT_FALSE(tap.DebugDrReady);
}

struct InstructionCase {
  const char* name;
  std::uint32_t instruction;
  Bits shift_tdi;  // TDI on the five Shift-IR clocks, least significant bit first
};

class InstructionLoad : public TapSequenceTest,
                        public ::testing::WithParamInterface<InstructionCase> {};

TEST_P(InstructionLoad, GoesOutLeastSignificantBitFirstWithTmsOnTheLastBit) {
  tap.ShiftIR(jtag::kIrLength, GetParam().instruction);
  EXPECT_EQ(Tms(), kShiftIrTms);
  // Four walking clocks, five shift bits and the Update-IR clock make the ten of kShiftIrTms. 0x10
  // has only bit 4 set, so its single one comes on the fifth shift clock.
  EXPECT_EQ(Tdi(), Concat({{0, 0, 0, 0}, GetParam().shift_tdi, {0}}));
}

INSTANTIATE_TEST_SUITE_P(Instructions, InstructionLoad,
                         ::testing::Values(InstructionCase{"DebugLink", 0x10, {0, 0, 0, 0, 1}},
                                           InstructionCase{"Idcode", 0x02, {0, 1, 0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TapSequenceTest, ShiftIrReturnsTheCapturedBitsFirstClockInBitZero) {
  port.record->ScriptTdo("1 0 1 1 0");
  // The samples 1, 0, 1, 1, 0 weigh 1, 2, 4, 8 and 16, giving 13.
  EXPECT_EQ(tap.ShiftIR(5, 0x10), 0b01101u);
}

TEST_F(TapSequenceTest, EnterDebugDrResetsLoadsTheLinkInstructionAndStopsInShiftDr) {
  tap.EnterDebugDR();
  EXPECT_EQ(Tms(), Concat({kResetTms, kShiftIrTms, kToShiftDrTms}));
  EXPECT_TRUE(tap.DebugDrReady);
}

TEST_F(TapSequenceTest, EnterDebugDrTwiceGivesNoSecondClock) {
  tap.EnterDebugDR();
  // Drops the first call's clocks, so any access left in the record belongs to the second call.
  port.record->Clear();
  tap.EnterDebugDR();
  EXPECT_TRUE(port.record->accesses.empty());
}

// ReadIdcode loads another instruction and walks out of Shift-DR, so the flag must fall; if it
// stayed set, the next EnterDebugDR would skip the whole walk.
TEST_F(TapSequenceTest, EnterDebugDrAfterReadIdcodeStartsOverWithAReset) {
  tap.EnterDebugDR();
  tap.ReadIdcode();
  EXPECT_FALSE(tap.DebugDrReady);
  port.record->Clear();
  tap.EnterDebugDR();
  EXPECT_EQ(Tms(), Concat({kResetTms, kShiftIrTms, kToShiftDrTms}));
}

TEST_F(TapSequenceTest, ReadIdcodeShiftsThirtyTwoBitsBitZeroFirst) {
  constexpr std::uint32_t kIdcode = 0x8D44B041;
  // ShiftIR samples too and takes the first five scripted bits; without them the IDCODE would come
  // back shifted by five places.
  std::string tdo = "10000";  // the IR capture while 0x02 goes in
  for (int i = 0; i < 32; ++i) tdo += ((kIdcode >> i) & 1) ? '1' : '0';
  port.record->ScriptTdo(tdo);
  EXPECT_EQ(tap.ReadIdcode(), kIdcode);
  Bits shift_dr(31, 0);
  shift_dr.push_back(1);  // Exit1-DR on the 32nd bit
  EXPECT_EQ(Tms(), Concat({kResetTms, kShiftIrTms, kToShiftDrTms, shift_dr, {1}}));
  // Only the shift clocks sample TDO; the walking clocks read nothing.
  EXPECT_EQ(port.record->ReadCount(), 5 + 32);
}

TEST_F(TapSequenceTest, JtagInitPulsesTrstResetsAndLogs) {
  FakeUi ui;
  tap.JtagInit(ui);
  // One clock with TRST low, one with it high, then the six reset clocks, which keep it high.
  EXPECT_EQ(port.record->TrstAtRisingEdges(), Concat({{0, 1}, Bits(6, 1)}));
  EXPECT_EQ(Tms(), Concat({{0, 0}, kResetTms}));
  EXPECT_EQ(ui.log, std::vector<std::string>{"Init JTAG"});
  EXPECT_EQ(tap.TrstLevel, 1);
  EXPECT_FALSE(tap.DebugDrReady);
}

// Reads the clock like FakeTicks, and notes at each read how far the port and the log had got.
class WitnessTicks final : public jtag::TickSource {
 public:
  WitnessTicks(const testing_support::PortRecord& record, const FakeUi& ui)
      : record_(record), ui_(ui) {}
  struct Read {
    std::uint32_t tick;
    std::size_t accesses;
    std::size_t log_lines;
  };
  // The counter moves on by one at each read, so a wait that only polls ends as well.
  std::uint32_t NowMs() override {
    reads.push_back({now_, record_.accesses.size(), ui_.log.size()});
    return now_++;
  }
  void SleepMs(std::uint32_t ms) override { now_ += ms; }
  // Consecutive reads with no port access between them form one wait.
  std::vector<std::vector<Read>> Waits() const {
    std::vector<std::vector<Read>> waits;
    for (const Read& r : reads) {
      // A changed access count means the port was used since the previous read, which starts a new
      // wait.
      if (waits.empty() || waits.back().back().accesses != r.accesses) waits.emplace_back();
      waits.back().push_back(r);
    }
    return waits;
  }
  std::vector<Read> reads;

 private:
  const testing_support::PortRecord& record_;
  const FakeUi& ui_;
  std::uint32_t now_ = 0xFFFFFF00u;  // the 32-bit counter wraps during the second wait
};

TEST_F(TapSequenceTest, JtagInitWaitsMoreThan100MsAfterEachTrstEdgeAndAfterTheReset) {
  FakeUi ui;
  WitnessTicks witness(*port.record, ui);
  jtag::JtagTap timed(port.lpt, witness);
  timed.JtagInit(ui);

  const auto waits = witness.Waits();
  // Stops here on a mismatch, as the loop indexes expected[] by wait and the last check needs a
  // final wait.
  ASSERT_EQ(waits.size(), 3u);
  struct {
    int rising_edges_before;  // clocks given when the wait begins
    int trst;                 // TRST level the port holds during it
    std::size_t log_lines;
  } expected[] = {{1, 0, 0}, {2, 1, 0}, {2 + 6, 1, 1}};
  for (std::size_t i = 0; i < waits.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& wait = waits[i];
    // Unsigned subtraction stays right across the wrap: from 0xFFFFFFC0 to 0x25 is 101.
    EXPECT_GT(static_cast<std::uint32_t>(wait.back().tick - wait.front().tick), 100u);
    std::vector<testing_support::PortAccess> before(
        port.record->accesses.begin(),
        port.record->accesses.begin() + static_cast<long>(wait.front().accesses));
    // A second record holding only the accesses before this wait, so the usual edge decoding
    // counts the clocks given so far.
    testing_support::PortRecord so_far;
    so_far.accesses = before;
    EXPECT_EQ(static_cast<int>(so_far.TdiAtRisingEdges().size()), expected[i].rising_edges_before);
    ASSERT_FALSE(before.empty());
    // The last byte written stays on the port during the wait, so its TRST bit is the level held.
    EXPECT_EQ((before.back().value & jtag::kTrstBit) != 0, expected[i].trst == 1);
    EXPECT_EQ(wait.front().log_lines, expected[i].log_lines);
  }
  EXPECT_EQ(port.record->accesses.size(), waits.back().back().accesses);  // nothing after
}

TEST_F(TapSequenceTest, JtagReleaseDrivesTrstLowWithOneQuietClock) {
  tap.SetTrst(1);
  // SetTrst gives a clock of its own, which must not count as the release's.
  port.record->Clear();
  tap.JtagRelease();
  EXPECT_EQ(port.record->TrstAtRisingEdges(), Bits{0});
  EXPECT_EQ(Tms(), Bits{0});
  EXPECT_EQ(Tdi(), Bits{0});
  EXPECT_EQ(tap.TrstLevel, 0);
}

}  // namespace
