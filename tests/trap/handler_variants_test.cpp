// The trap handler on chips that take another of the choices their data sheets leave open (or
// that other parts of the family make) than the models do: it works on either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/trap/chip_variants.h"
#include "tests/trap/handler_target.h"

namespace {

using namespace trap_handler_testing;

struct VariantCase {
  const char* name;
  const char* model;
  std::function<std::unique_ptr<sim::FlashChip>(std::unique_ptr<sim::FlashChip>)> wrap;
};

class TrapHandlerOnVariants : public testing::TestWithParam<VariantCase> {};

// Identify, a write, an erase: each done, and the chip reads its array after each.
TEST_P(TrapHandlerOnVariants, IdentifiesProgramsAndErases) {
  const VariantCase& c = GetParam();
  Target target(c.wrap(sim::FlashChip::Make(c.model, sim::FlashTimingPreset::kFast)));
  std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
  ASSERT_EQ(target.Identify(), Done(tl::CmdIdentify));
  EXPECT_EQ(target.Table(tl::TableFindings), tl::FindingsReady);
  EXPECT_EQ(target.Table(tl::TableChipSize), target.Chip().Size());
  EXPECT_EQ(target.Table(tl::TableBusWidth), target.Chip().BusBytes());
  EXPECT_TRUE(target.Chip().InReadArray());

  ASSERT_EQ(target.Erase(kWindow1M), Done(tl::CmdErase));
  EXPECT_EQ(target.FlashByte(kWindow1M), kErased);
  EXPECT_EQ(target.FlashByte(kWindowEnd - 1), kErased);
  EXPECT_TRUE(target.Chip().InReadArray());

  std::vector<std::uint8_t> data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 3 + 1);
  const std::uint32_t dest = 0x7FF40001;
  ASSERT_EQ(target.Program(dest, data, kWindow1M), Done(tl::CmdProgram));
  for (std::size_t i = 0; i < data.size(); ++i) {
    ASSERT_EQ(target.FlashByte(dest + static_cast<std::uint32_t>(i)), data[i]) << i;
  }
  EXPECT_EQ(target.FlashByte(dest - 1), kErased);
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.B().StrayWrites(), 0u);
}

template <typename Variant>
std::unique_ptr<sim::FlashChip> Wrapped(std::unique_ptr<sim::FlashChip> model) {
  return std::make_unique<Variant>(std::move(model));
}

INSTANTIATE_TEST_SUITE_P(
    Variants, TrapHandlerOnVariants,
    testing::Values(
        VariantCase{"UnlockTakesTimeTop", "intel16-2m", Wrapped<UnlockTakesTime>},
        VariantCase{"UnlockTakesTimeBottom", "intel16-bottom-2m", Wrapped<UnlockTakesTime>},
        VariantCase{"UnknownCommandsFlagErrors", "intel16-2m", Wrapped<UnknownCommandsFlagErrors>},
        VariantCase{"QueryIgnoresOtherWritesX16", "amd16-top-2m", Wrapped<QueryIgnoresOtherWrites>},
        VariantCase{"QueryIgnoresOtherWritesByteMode", "amd8-2m", Wrapped<QueryIgnoresOtherWrites>},
        VariantCase{"QueryIgnoresOtherWritesX8Only", "amd8only-1m",
                    Wrapped<QueryIgnoresOtherWrites>}),
    [](const testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

// A word that asks a 1 over a 0 fails with its address, though the chip's status says
// nothing: the handler reads the word back.
TEST(TrapHandlerOnVariantsZeroToOne, FailsTheWordThatDidNotTake) {
  Target target(std::make_unique<ZeroToOneSetsNoError>(
      sim::FlashChip::Make("intel16-2m", sim::FlashTimingPreset::kFast)));
  const std::uint32_t programmed = 0x7FF40010;
  target.Chip().Array()[programmed - target.B().ChipBase()] = 0x00;
  const std::vector<std::uint8_t> data(32, 0x12);
  EXPECT_EQ(target.Program(0x7FF40000, data, kWindow1M),
            Failed(tl::CmdProgram, tl::CauseWordNotTaken));
  EXPECT_EQ(target.Mailbox(kFailAddress), programmed);
  EXPECT_EQ(target.FlashByte(0x7FF4000F), 0x12);
  EXPECT_TRUE(target.Chip().InReadArray());
}

// The probe's AMD cycles reach an Intel chip as unknown commands: their error bits are cleared
// and the chip reads its array, not its status, before the host looks.
TEST(TrapHandlerOnVariantsUnknownCommands, ReachTheChipAndLeaveNoError) {
  auto chip = std::make_unique<UnknownCommandsFlagErrors>(
      sim::FlashChip::Make("intel16-2m", sim::FlashTimingPreset::kFast));
  UnknownCommandsFlagErrors* variant = chip.get();
  Target target(std::move(chip));
  ASSERT_EQ(target.Identify(), Done(tl::CmdIdentify));
  EXPECT_GT(variant->UnknownCommands(), 0u);
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.Chip().Read(0x100000, 2, target.B().NowNs()), 0xFFFFu);
}

}  // namespace
