// The simulated board after a connect that started the trap handler, as erase and write need
// it: the stand-in image loaded, the trap's workspace at 0x80000530.
#pragma once

#include <gtest/gtest.h>

#include "sim/sim_trap_image.h"
#include "target/connect.h"
#include "tests/support/sim_rig.h"

namespace flash_testing {

constexpr std::uint32_t kWptr = 0x80000530;    // past the 1000-byte stand-in image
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
    board().ExpectTrapImage(stand_in.Bytes());
    state.trap_image.locate = [path = stand_in.Path()](const std::string&) { return path; };
    EXPECT_EQ(target::Connect(state, ui), target::CommandResult::kDone) << ui.log.back();
    EXPECT_EQ(state.trap.TrapWptr, kWptr);
    ui.log.clear();
    ui.clears = 0;
    board().ClearRecords();
  }

  // Block writes the board decoded in [from, to), as (address, count).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> WritesIn(std::uint32_t from,
                                                                std::uint32_t to) const {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    for (const sim::DecodedCommand& c : boards.lpt1.Commands())
      if (c.kind == sim::CommandKind::kBlockWrite && c.address >= from && c.address < to)
        writes.emplace_back(c.address, c.length);
    return writes;
  }
  int ReadsOf(std::uint32_t address) const {
    int n = 0;
    for (const sim::DecodedCommand& c : boards.lpt1.Commands())
      n += c.kind == sim::CommandKind::kBlockRead && c.address == address;
    return n;
  }
  // Makes the k-th link byte after the line `line` go unacknowledged.
  void DropAckAfter(const std::string& line, std::uint64_t k) {
    ui.on_log = [this, line, k](const std::string& logged) {
      if (logged == line) board().DropAckAt(k);
    };
  }

  sim::SimTrapImage stand_in;
};

}  // namespace flash_testing
