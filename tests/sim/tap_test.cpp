// The board's TAP as IEEE 1149.1 describes it, driven through the cable lines.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/board.h"
#include "tests/sim/cable.h"
#include "tests/sim/case_names.h"

namespace sim_test {
namespace {

using sim::TapState;

// TMS from Test-Logic-Reset to each state.
std::string PathFromReset(TapState s) {
  switch (s) {
    case TapState::kTestLogicReset:
      return "";
    case TapState::kRunTestIdle:
      return "0";
    case TapState::kSelectDrScan:
      return "01";
    case TapState::kCaptureDr:
      return "010";
    case TapState::kShiftDr:
      return "0100";
    case TapState::kExit1Dr:
      return "0101";
    case TapState::kPauseDr:
      return "01010";
    case TapState::kExit2Dr:
      return "010101";
    case TapState::kUpdateDr:
      return "01011";
    case TapState::kSelectIrScan:
      return "011";
    case TapState::kCaptureIr:
      return "0110";
    case TapState::kShiftIr:
      return "01100";
    case TapState::kExit1Ir:
      return "01101";
    case TapState::kPauseIr:
      return "011010";
    case TapState::kExit2Ir:
      return "0110101";
    case TapState::kUpdateIr:
      return "011011";
  }
  return "";
}

std::string Identifier(const char* name) {
  std::string out;
  for (const char* c = name; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) out += *c;
  return out;
}

struct Transition {
  TapState from;
  bool tms;
  TapState to;
};

class TapTransition : public testing::TestWithParam<Transition> {};

TEST_P(TapTransition, FollowsTheIeeeStateDiagram) {
  sim::Board board;
  Cable cable(board);
  cable.Walk(PathFromReset(GetParam().from));
  ASSERT_EQ(board.State(), GetParam().from);
  cable.Clock(GetParam().tms, false);
  EXPECT_EQ(board.State(), GetParam().to);
}

using S = TapState;
INSTANTIATE_TEST_SUITE_P(
    AllStates, TapTransition,
    testing::Values(
        Transition{S::kTestLogicReset, false, S::kRunTestIdle},
        Transition{S::kTestLogicReset, true, S::kTestLogicReset},
        Transition{S::kRunTestIdle, false, S::kRunTestIdle},
        Transition{S::kRunTestIdle, true, S::kSelectDrScan},
        Transition{S::kSelectDrScan, false, S::kCaptureDr},
        Transition{S::kSelectDrScan, true, S::kSelectIrScan},
        Transition{S::kCaptureDr, false, S::kShiftDr}, Transition{S::kCaptureDr, true, S::kExit1Dr},
        Transition{S::kShiftDr, false, S::kShiftDr}, Transition{S::kShiftDr, true, S::kExit1Dr},
        Transition{S::kExit1Dr, false, S::kPauseDr}, Transition{S::kExit1Dr, true, S::kUpdateDr},
        Transition{S::kPauseDr, false, S::kPauseDr}, Transition{S::kPauseDr, true, S::kExit2Dr},
        Transition{S::kExit2Dr, false, S::kShiftDr}, Transition{S::kExit2Dr, true, S::kUpdateDr},
        Transition{S::kUpdateDr, false, S::kRunTestIdle},
        Transition{S::kUpdateDr, true, S::kSelectDrScan},
        Transition{S::kSelectIrScan, false, S::kCaptureIr},
        Transition{S::kSelectIrScan, true, S::kTestLogicReset},
        Transition{S::kCaptureIr, false, S::kShiftIr}, Transition{S::kCaptureIr, true, S::kExit1Ir},
        Transition{S::kShiftIr, false, S::kShiftIr}, Transition{S::kShiftIr, true, S::kExit1Ir},
        Transition{S::kExit1Ir, false, S::kPauseIr}, Transition{S::kExit1Ir, true, S::kUpdateIr},
        Transition{S::kPauseIr, false, S::kPauseIr}, Transition{S::kPauseIr, true, S::kExit2Ir},
        Transition{S::kExit2Ir, false, S::kShiftIr}, Transition{S::kExit2Ir, true, S::kUpdateIr},
        Transition{S::kUpdateIr, false, S::kRunTestIdle},
        Transition{S::kUpdateIr, true, S::kSelectDrScan}),
    [](const testing::TestParamInfo<Transition>& info) {
      return Identifier(sim::TapStateName(info.param.from)) + "_Tms" +
             (info.param.tms ? "1_" : "0_") + Identifier(sim::TapStateName(info.param.to));
    });

TEST(TapReset, FiveTmsHighClocksReachTestLogicResetFromEveryState) {
  for (int s = 0; s < sim::kTapStateCount; ++s) {
    const auto state = static_cast<TapState>(s);
    SCOPED_TRACE(sim::TapStateName(state));
    sim::Board board;
    Cable cable(board);
    cable.Walk(PathFromReset(state));
    cable.Walk("11111");
    EXPECT_EQ(board.State(), TapState::kTestLogicReset);
    EXPECT_EQ(board.Instruction(), sim::kIrIdcode);
  }
}

TEST(Trst, LowForcesTestLogicResetAtOnceAndHoldsItWhileClocked) {
  sim::Board board;
  Cable cable(board);
  cable.ResetToIdle();
  cable.LoadIr(sim::kIrDebugLink);
  cable.Walk("100");
  ASSERT_EQ(board.State(), TapState::kShiftDr);

  cable.SetTrst(false);  // no TCK edge
  EXPECT_EQ(board.State(), TapState::kTestLogicReset);
  EXPECT_EQ(board.Instruction(), sim::kIrIdcode);
  cable.Walk("0101100");
  EXPECT_EQ(board.State(), TapState::kTestLogicReset);

  cable.SetTrst(true);
  cable.Clock(false, false);
  EXPECT_EQ(board.State(), TapState::kRunTestIdle);
}

TEST(Trst, LowLetsTdoGoAtOnceWithoutAFallingEdge) {
  sim::Board board;
  board.SetIdcode(0b01);  // bit 0 = 1: TDO high in Shift-DR
  Cable cable(board);
  cable.ResetToIdle();
  cable.LoadIr(sim::kIrIdcode);
  cable.Walk("100");
  ASSERT_TRUE(cable.Tdo());
  cable.SetTrst(false);
  EXPECT_FALSE(cable.Tdo());
}

TEST(InstructionRegister, CapturesBinary00001WhateverWasLoaded) {
  sim::Board board;
  Cable cable(board);
  cable.ResetToIdle();
  for (std::uint8_t previous : {sim::kIrIdcode, sim::kIrDebugLink, sim::kIrBypass}) {
    SCOPED_TRACE(previous);
    cable.LoadIr(previous);
    // As a peer sees it: IEEE 1149.1 wants 01 in the two bits shifted out first.
    EXPECT_EQ(cable.LoadIr(previous), 0b00001u);
    EXPECT_EQ(board.Instruction(), previous);
  }
}

TEST(InstructionRegister, TakesEffectOnlyInUpdateIr) {
  sim::Board board;
  Cable cable(board);
  cable.ResetToIdle();
  cable.Walk("1100");
  for (int i = 0; i < sim::kIrLength; ++i)
    cable.Clock(i == sim::kIrLength - 1, (sim::kIrDebugLink >> i) & 1u);
  EXPECT_EQ(board.State(), TapState::kExit1Ir);
  EXPECT_EQ(board.Instruction(), sim::kIrIdcode);
  cable.Clock(true, false);  // Update-IR
  EXPECT_EQ(board.Instruction(), sim::kIrDebugLink);
}

class Idcode : public testing::TestWithParam<std::uint32_t> {};

TEST_P(Idcode, ShiftsOutLeastSignificantBitFirstAfterInstruction02) {
  sim::Board board;
  board.SetIdcode(GetParam());
  Cable cable(board);
  cable.ResetToIdle();
  cable.LoadIr(sim::kIrIdcode);
  EXPECT_EQ(cable.ScanDr(32), GetParam());
  // A second scan captures it again.
  EXPECT_EQ(cable.ScanDr(32), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Values, Idcode,
                         testing::Values(sim::kDefaultIdcode, 0x00000001u, 0xFFFFFFFFu, 0x8000A001u,
                                         0x0C9C9041u),
                         [](const auto& info) { return HexName(info.param, 8); });

TEST(Idcode, DefaultNamesAnSti5512AndHasTheIeeeMarkerBit) {
  constexpr int kCpuFieldShift = 12;  // bits 12..21: low ten bits of the part number
  constexpr std::uint32_t kCpuFieldMask = 0x3FF;
  constexpr std::uint32_t kSti5512 = 0x001;
  constexpr std::uint32_t kIeeeMarker = 1;  // bit 0 of every IDCODE
  EXPECT_EQ((sim::kDefaultIdcode >> kCpuFieldShift) & kCpuFieldMask, kSti5512);
  EXPECT_EQ(sim::kDefaultIdcode & kIeeeMarker, kIeeeMarker);
  // The bits just above the field are set: a host must mask, not just shift.
  EXPECT_NE(sim::kDefaultIdcode >> kCpuFieldShift, kSti5512);
}

TEST(Idcode, IsSelectedByTestLogicResetWithoutAnInstructionLoad) {
  sim::Board board;
  Cable cable(board);
  cable.ResetToIdle();
  cable.LoadIr(sim::kIrDebugLink);
  cable.ResetToIdle();
  EXPECT_EQ(cable.ScanDr(32), sim::kDefaultIdcode);
}

class Bypass : public testing::TestWithParam<std::uint32_t> {};

TEST_P(Bypass, IsOneBitThatCapturesZero) {
  sim::Board board;
  Cable cable(board);
  cable.ResetToIdle();
  cable.LoadIr(GetParam());
  const std::uint64_t in = 0b1011001;
  // First out the captured 0, then the input one clock late.
  EXPECT_EQ(cable.ScanDr(8, in), in << 1);
}

INSTANTIATE_TEST_SUITE_P(UnknownInstructions, Bypass,
                         testing::Values(0x00u, 0x01u, 0x03u, 0x11u, 0x12u, 0x1Fu),
                         [](const auto& info) { return HexName(info.param, 2); });

// A real TAP needs TMS and TDI stable for a setup time before the rising edge of TCK, so a
// level changed in the very write that raises TCK is not the one sampled. A host whose
// write cache wrongly skips the setup write must fail here as it would on the board, and the
// board records the write as a violation.
TEST(SetupTime, TdiChangedWithTheRisingEdgeIsSampledAtItsOldLevel) {
  for (bool old_tdi : {false, true}) {
    SCOPED_TRACE(old_tdi ? "TDI 1 to 0" : "TDI 0 to 1");
    sim::Board board;
    Cable cable(board);
    cable.ResetToIdle();
    cable.LoadIr(sim::kIrBypass);
    cable.Walk("100");  // Shift-DR: the one-bit register shows what the last edge shifted in
    const std::uint8_t old_lines = sim::kLineTrst | (old_tdi ? sim::kLineTdi : 0);
    const std::uint8_t new_lines = sim::kLineTrst | (old_tdi ? 0 : sim::kLineTdi);
    board.WriteData(old_lines);
    ASSERT_TRUE(board.Violations().empty());
    board.WriteData(new_lines | sim::kLineTck);
    board.WriteData(new_lines);
    EXPECT_EQ(cable.Tdo(), old_tdi);
    const std::uint32_t writes = std::uint32_t{old_lines} << 8 | (new_lines | sim::kLineTck);
    EXPECT_EQ(board.Violations(),
              (std::vector<sim::Violation>{{sim::ViolationKind::kNoSetupTime, writes}}));
  }
}

TEST(SetupTime, TmsChangedWithTheRisingEdgeIsSampledAtItsOldLevel) {
  sim::Board board;
  Cable cable(board);
  cable.ResetToIdle();
  board.WriteData(sim::kLineTrst);  // TMS 0 set up
  board.WriteData(sim::kLineTrst | sim::kLineTms | sim::kLineTck);
  EXPECT_EQ(board.State(), TapState::kRunTestIdle);
  EXPECT_EQ(board.Violations().size(), 1u);
  board.WriteData(sim::kLineTrst | sim::kLineTms);  // now TMS 1 has its setup time
  board.WriteData(sim::kLineTrst | sim::kLineTms | sim::kLineTck);
  EXPECT_EQ(board.State(), TapState::kSelectDrScan);
  EXPECT_EQ(board.Violations().size(), 1u);
}

// TRST low holds the TAP in reset: the levels at its edges do not matter.
TEST(SetupTime, IsNotAskedOfEdgesWhileTrstIsLow) {
  sim::Board board;
  board.WriteData(0);
  board.WriteData(sim::kLineTms | sim::kLineTdi | sim::kLineTck);
  board.WriteData(0);
  EXPECT_TRUE(board.Violations().empty());
}

TEST(Tdo, ChangesOnlyAfterTheFallingEdge) {
  sim::Board board;
  board.SetIdcode(0b01);  // bit 0 = 1, bit 1 = 0
  Cable cable(board);
  cable.ResetToIdle();
  cable.LoadIr(sim::kIrIdcode);
  cable.Walk("100");  // Shift-DR, showing bit 0
  ASSERT_TRUE(cable.Tdo());

  const std::uint8_t low = sim::kLineTrst;
  board.WriteData(low);
  EXPECT_TRUE(cable.Tdo());
  board.WriteData(low | sim::kLineTck);  // bit shifted, not yet shown
  EXPECT_TRUE(cable.Tdo());
  board.WriteData(low);
  EXPECT_FALSE(cable.Tdo());
}

TEST(Status, OtherBitsReadTheFixedPatternWhateverTdo) {
  sim::Board board;
  board.SetIdcode(0b10);
  Cable cable(board);
  cable.ResetToIdle();
  cable.LoadIr(sim::kIrIdcode);
  cable.Walk("100");
  EXPECT_EQ(cable.Status(), sim::kStatusFixedBits);
  cable.Clock(false, false);
  EXPECT_EQ(cable.Status(), sim::kStatusFixedBits | sim::kStatusTdo);
  EXPECT_NE(sim::kStatusFixedBits, 0);
  EXPECT_EQ(sim::kStatusFixedBits & sim::kStatusTdo, 0);
}

TEST(Counters, CountWritesStatusReadsAndRisingEdges) {
  sim::Board board;
  Cable cable(board);
  cable.Walk("0110");  // 4 clocks: 3 writes and 1 read each
  board.WriteData(sim::kLineTrst);
  board.WriteData(sim::kLineTrst);  // no edge
  const sim::BoardCounters c = board.Counters();
  EXPECT_EQ(c.clocks, 4u);
  EXPECT_EQ(c.data_writes, 14u);
  EXPECT_EQ(c.status_reads, 4u);
}

TEST(Counters, CountEdgesOnlyOnTck) {
  sim::Board board;
  // TMS and TDI toggling with TCK low are no clocks; the upper bits are not wired.
  constexpr std::uint8_t kUnwiredBits = 0xF0;
  for (int v : {sim::kLineTrst | sim::kLineTms, sim::kLineTrst | sim::kLineTms | sim::kLineTdi,
                sim::kLineTrst | kUnwiredBits, sim::kLineTrst | sim::kLineTdi})
    board.WriteData(static_cast<std::uint8_t>(v));
  EXPECT_EQ(board.Counters().clocks, 0u);
  board.WriteData(sim::kLineTrst | sim::kLineTck);
  EXPECT_EQ(board.Counters().clocks, 1u);
}

}  // namespace
}  // namespace sim_test
