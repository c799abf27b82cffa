// The simulated board after a connect that started the trap handler, as erase and write need
// it: the project's handler loaded and running, its workspace right after its image.
#pragma once

#include <gtest/gtest.h>

#include "board/connect.h"
#include "tests/support/sim_rig.h"

namespace flash_testing {

constexpr std::uint32_t kWptr = testing_support::kBuiltTrapWptr;
constexpr std::uint32_t kBuffer = kWptr + 28;  // the mailbox's data buffer
constexpr std::uint32_t kBufferSize = 4096;
constexpr const char* kSeparator = "---------------------";
constexpr int kWordWriteBytes = 9;  // count, four address bytes, four value bytes

// A 2 MB chip, erased: a write programs only erased bytes.
inline sim::BoardConfig ErasedBoard(sim::FlashLayout layout = sim::FlashLayout::k2Mb) {
  sim::BoardConfig config;
  config.flash_layout = layout;
  config.flash_fill = sim::FlashFill::kErased;
  return config;
}

struct ConnectedRig : testing_support::SimRig {
  explicit ConnectedRig(const sim::BoardConfig& config = ErasedBoard()) : SimRig(config) {
    state.trap_image = TrapImage();
    EXPECT_EQ(board::Connect(state, ui).result, program::CommandResult::kDone) << ui.log.back();
    EXPECT_EQ(state.trap.TrapWptr, kWptr);
    ui.log.clear();
    ui.clears = 0;
    board().ClearRecords();
  }
};

}  // namespace flash_testing
