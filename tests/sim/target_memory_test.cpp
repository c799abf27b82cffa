// The memory map behind the debug link: where the flash sits, what it holds at start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/board.h"
#include "tests/support/scratch_dir.h"

namespace sim_test {
namespace {

struct LayoutCase {
  const char* name;
  sim::FlashLayout layout;
  std::uint32_t base;
  std::uint32_t size;
  std::uint8_t below;  // what the byte just below the chip reads
};

class FlashLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(FlashLayout, EndsAtTheBottomOfRamAndHoldsThePatternFromItsBase) {
  sim::BoardConfig config;
  config.flash_layout = GetParam().layout;
  sim::Board board(config);
  EXPECT_EQ(board.FlashBase(), GetParam().base);
  EXPECT_EQ(board.FlashSize(), GetParam().size);
  EXPECT_EQ(GetParam().base + GetParam().size, sim::kRamBase);
  EXPECT_EQ(board.ReadTargetByte(GetParam().base), sim::FlashPatternByte(0));
  EXPECT_EQ(board.ReadTargetByte(sim::kRamBase - 1), sim::FlashPatternByte(GetParam().size - 1));
  EXPECT_EQ(board.ReadTargetByte(GetParam().base - 1), GetParam().below);
  EXPECT_EQ(board.ReadTargetByte(sim::kFlashBase2Mb - 1), 0) << "below the window is unmapped";
}

INSTANTIATE_TEST_SUITE_P(
    Capacities, FlashLayout,
    testing::Values(LayoutCase{"TwoMb", sim::FlashLayout::k2Mb, 0x7FE00000, 0x200000, 0x00},
                    // Where a 2 MB chip would begin, no chip is selected: the bus floats high.
                    LayoutCase{"OneMb", sim::FlashLayout::k1Mb, 0x7FF00000, 0x100000, 0xFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlashLayoutSeenTwice, AnswersTheSameBytesInBothHalvesOfTheTwoMbWindow) {
  sim::BoardConfig config;
  config.flash_layout = sim::FlashLayout::k1MbSeenTwice;
  sim::Board board(config);
  EXPECT_EQ(board.FlashBase(), sim::kFlashBase1Mb);
  for (std::uint32_t offset : {0u, 1u, 0x12345u, sim::kFlashSize1Mb - 1}) {
    EXPECT_EQ(board.ReadTargetByte(sim::kFlashBase2Mb + offset),
              board.ReadTargetByte(sim::kFlashBase1Mb + offset))
        << offset;
  }
  EXPECT_EQ(board.ReadTargetByte(sim::kFlashBase2Mb + 0x12345), sim::FlashPatternByte(0x12345));
  EXPECT_EQ(board.ReadTargetByte(sim::kFlashBase2Mb - 1), 0) << "below the window is unmapped";
}

TEST(FlashPattern, DiffersFromBlockToBlockAndWithinABlock) {
  constexpr std::uint32_t kBlock = 256;
  sim::Board board;
  const std::vector<std::uint8_t>& flash = board.Flash();
  for (std::uint32_t b = 0; b + 2 * kBlock <= flash.size(); b += kBlock) {
    ASSERT_FALSE(
        std::equal(flash.begin() + b, flash.begin() + b + kBlock, flash.begin() + b + kBlock))
        << "blocks at " << b;
  }
  int changes = 0;
  for (std::uint32_t i = 1; i < kBlock; ++i) changes += flash[i] != flash[i - 1];
  EXPECT_GT(changes, static_cast<int>(kBlock) / 2);
  EXPECT_NE(std::count(flash.begin(), flash.end(), sim::kFlashErased),
            static_cast<std::ptrdiff_t>(flash.size()));
}

TEST(FlashFill, ErasedReadsAllOnes) {
  sim::BoardConfig config;
  config.flash_fill = sim::FlashFill::kErased;
  sim::Board board(config);
  EXPECT_EQ(board.Flash(), std::vector<std::uint8_t>(board.FlashSize(), sim::kFlashErased));
}

TEST(FlashFill, ShorterImageLeavesTheRestErasedAndLongerOneIsCut) {
  sim::BoardConfig config;
  config.flash_layout = sim::FlashLayout::k1Mb;
  config.flash_fill = sim::FlashFill::kImage;
  config.flash_image = {1, 2, 3};
  sim::Board board(config);
  EXPECT_EQ(board.ReadTargetByte(sim::kFlashBase1Mb + 2), 3);
  EXPECT_EQ(board.ReadTargetByte(sim::kFlashBase1Mb + 3), sim::kFlashErased);

  std::vector<std::uint8_t> big(sim::kFlashSize1Mb + 16, 0x5C);
  board.SetFlashImage(big);
  EXPECT_EQ(board.Flash(), std::vector<std::uint8_t>(sim::kFlashSize1Mb, 0x5C));
  EXPECT_EQ(board.ReadTargetByte(sim::kRamBase), 0) << "RAM untouched";
}

TEST(FlashFill, LoadsAnImageFileAndKeepsTheFlashWhenTheFileIsMissing) {
  testing_support::ScratchDir dir("sim-flash-image");
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.Path("image.bin");
  {
    std::ofstream out(path, std::ios::binary);
    out << "\x01\x02\xFE";
  }
  sim::Board board;
  ASSERT_TRUE(board.LoadFlashImageFile(path));
  EXPECT_EQ(board.ReadTargetWord(board.FlashBase()), 0xFFFE0201u);
  std::filesystem::remove(path);

  const std::vector<std::uint8_t> before = board.Flash();
  EXPECT_FALSE(board.LoadFlashImageFile(path));
  EXPECT_EQ(board.Flash(), before);
}

TEST(PowerCycle, ClearsRamAndRegistersAndRestartsTheCpuButKeepsTheFlash) {
  sim::BoardConfig config;
  config.flash_fill = sim::FlashFill::kImage;
  config.flash_image = {0xAB};
  sim::Board board(config);
  board.WriteTargetByte(sim::kRamBase + 8, 0x77);
  board.WriteTargetByte(sim::kRegEmiConfig, 0xD1);
  board.PowerCycle();
  EXPECT_EQ(board.ReadTargetByte(sim::kRamBase + 8), 0);
  EXPECT_EQ(board.ReadTargetWord(sim::kRegEmiConfig), 0u);
  EXPECT_EQ(board.ReadTargetWord(sim::kRegCpuCheck), sim::kCpuCheckValue);
  EXPECT_FALSE(board.CpuHalted());
  EXPECT_EQ(board.ReadTargetByte(board.FlashBase()), 0xAB);
  EXPECT_EQ(board.State(), sim::TapState::kTestLogicReset);
}

TEST(Registers, AreByteAddressableLittleEndianWords) {
  sim::Board board;
  board.WriteTargetByte(sim::kRegEmiConfig + 0, 0xD1);
  board.WriteTargetByte(sim::kRegEmiConfig + 1, 0x16);
  EXPECT_EQ(board.ReadTargetWord(sim::kRegEmiConfig), 0x16D1u);
  EXPECT_EQ(board.ReadTargetByte(sim::kRegCpuCheck + 3), sim::kCpuCheckValue >> 24);
}

}  // namespace
}  // namespace sim_test
