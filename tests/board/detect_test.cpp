// Detect on the simulated board: what it tells about the cable and the board, and that it
// leaves the board exactly as it found it.
#include "board/detect.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/sim_rig.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kSeparator = "---------------------";

struct DetectCase {
  const char* name;
  std::function<void(sim::Board&)> board;
  Lines lines;  // after "Init JTAG"
  program::Failure failure;
  std::uint32_t value;  // the IDCODE, or for a capture that is wrong the capture
};

class DetectFinds : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectFinds, WhatTheCableAndTheBoardSayAndChangesNothing) {
  const DetectCase& c = GetParam();
  testing_support::SimRig rig;
  c.board(rig.board());
  const std::uint32_t word_before = rig.board().ReadTargetWord(0x80000000);

  const program::Outcome outcome = board::Detect(rig.state, rig.ui);

  EXPECT_EQ(outcome.failure, c.failure);
  EXPECT_EQ(outcome.result, c.failure == program::Failure::kNone ? program::CommandResult::kDone
                                                                 : program::CommandResult::kFailed);
  EXPECT_EQ(outcome.value, c.value);
  Lines expected{"Init JTAG"};
  expected.insert(expected.end(), c.lines.begin(), c.lines.end());
  expected.push_back(kSeparator);
  EXPECT_EQ(rig.ui.log, expected);
  // Not a byte on the debug link: no halt, no write, not even a read.
  EXPECT_TRUE(rig.board().Commands().empty());
  EXPECT_EQ(rig.board().Counters().bytes_received, 0u);
  EXPECT_FALSE(rig.board().CpuHalted());
  EXPECT_EQ(rig.board().ReadTargetWord(0x80000000), word_before);
  // Let go: TRST low holds the TAP in reset and the CPU runs on.
  EXPECT_EQ(rig.state.tap.TrstLevel, 0);
  EXPECT_EQ(rig.board().State(), sim::TapState::kTestLogicReset);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, DetectFinds,
    ::testing::Values(DetectCase{"AKnownCpu",
                                 [](sim::Board&) {},
                                 {"IDCODE : 10C01041", "CPU : STi5512"},
                                 program::Failure::kNone,
                                 0x10C01041},
                      DetectCase{"NoBoard",
                                 [](sim::Board& b) { b.SetTdoFault(sim::TdoFault::kStuckLow); },
                                 {"IDCODE : 00000000"},
                                 program::Failure::kTdoStuck,
                                 0x00000000},
                      DetectCase{"TdoPulledHigh",
                                 [](sim::Board& b) { b.SetTdoFault(sim::TdoFault::kStuckHigh); },
                                 {"IDCODE : FFFFFFFF"},
                                 program::Failure::kTdoStuck,
                                 0xFFFFFFFF},
                      DetectCase{"ATapThatCapturesWrong",
                                 [](sim::Board& b) { b.SetIrCapture(0b10101); },
                                 {"IDCODE : 10C01041", "CPU : STi5512"},
                                 program::Failure::kIrCaptureWrong,
                                 0b10101},
                      DetectCase{"ACpuTheTableDoesNotKnow",
                                 [](sim::Board& b) { b.SetIdcode(0x10123041); },
                                 {"IDCODE : 10123041"},
                                 program::Failure::kUnknownCpu,
                                 0x10123041}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
