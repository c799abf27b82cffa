// The connect tests' board and trap file: a simulated board, and a trap.bin in a directory of
// the test's own that the board's CPU runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/sim_rig.h"

namespace connect_testing {

using testing_support::SimRig;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kLoad = 0x80000140;
constexpr std::uint32_t kRamEnd = 0x80010000;  // the board's 64 KB of RAM
inline constexpr const char* kSeparator = "---------------------";

// nfix 0, j 0xE: a jump by -2, to itself, so that JTiptr stays at the load address.
constexpr std::uint8_t kLoopForever[] = {0x60, 0x0E};

// An image of `size` bytes (two at least) that loops at its first instruction for ever; its
// other bytes differ from each other.
inline Bytes Image(std::size_t size) {
  Bytes image(size);
  for (std::size_t i = 0; i < size; ++i)
    image[i] = i < sizeof kLoopForever ? kLoopForever[i] : static_cast<std::uint8_t>(i * 7 + 1);
  return image;
}

class ConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    UseTrapFile(Image(1000));
  }

  // trap.bin in a directory of the test's own.
  void UseTrapFile(const Bytes& image) {
    {
      std::ofstream(dir.Path("trap.bin"), std::ios::binary)
          .write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
    }
    rig.state.trap_image.name = "trap.bin";
    rig.state.trap_image.locate = [this](const std::string& name) {
      return dir.Path(name.c_str());
    };
  }

  // The block writes the board decoded at or above the load address, as (address, count).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ImageWrites() const {
    return rig.WritesIn(kLoad, kRamEnd);
  }
  int WritesTo(std::uint32_t address) const {
    return static_cast<int>(rig.WritesIn(address, address + 1).size());
  }
  void DropAckAfter(const std::string& line, std::uint64_t k) { rig.DropAckAfter(line, k); }
  void ExpectReleasedWithoutSeparator() {
    EXPECT_EQ(rig.state.tap.TrstLevel, 0);
    EXPECT_EQ(rig.board().State(), sim::TapState::kTestLogicReset);
    EXPECT_NE(rig.ui.log.back(), kSeparator);
  }

  testing_support::ScratchDir dir{"zelvok-connect"};
  SimRig rig;
};

}  // namespace connect_testing
