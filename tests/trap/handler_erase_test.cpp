// The trap handler's erase on each chip model: the window's blocks and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/trap/handler_target.h"

namespace {

using namespace trap_handler_testing;

// ---- Erase --------------------------------------------------------------------------------

struct EraseCase {
  const char* model;
  std::uint32_t base;
};

class TrapHandlerErase : public testing::TestWithParam<EraseCase> {};

// Every cell written before; the window's blocks erased, everything else as it was (a 1 MB
// window on a 2 MB chip; the boot blocks of a top-boot chip are in the upper 1 MB).
TEST_P(TrapHandlerErase, ErasesTheWindowAndNothingElse) {
  const EraseCase& c = GetParam();
  Target target(c.model);
  std::vector<std::uint8_t>& cells = target.Chip().Array();
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const std::vector<std::uint8_t> before = cells;
  ASSERT_EQ(target.Erase(c.base), Done(tl::CmdErase));
  const std::uint32_t chip_base = target.B().ChipBase();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::uint32_t address = chip_base + static_cast<std::uint32_t>(i);
    if (address >= c.base) {
      ASSERT_EQ(cells[i], kErased) << std::hex << address;
    } else {
      ASSERT_EQ(cells[i], before[i]) << std::hex << address;
    }
  }
  const std::vector<Block> blocks = Blocks(target);
  const auto in_window = std::count_if(blocks.begin(), blocks.end(),
                                       [&](const Block& b) { return b.start >= c.base; });
  EXPECT_EQ(target.Mailbox(kProgress), static_cast<std::uint32_t>(in_window));
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.Chip().WrongWidthWrites(), 0u);
}

// A block that already reads blank is skipped and still counted: the block here would never
// erase, so trying it would fail the command.
TEST_P(TrapHandlerErase, SkipsABlankBlockAndCountsIt) {
  const EraseCase& c = GetParam();
  Target target(c.model);
  std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
  const std::vector<Block> blocks = Blocks(target);
  const Block& blank = blocks[blocks.size() - 3];
  std::fill_n(target.Chip().Array().begin() + (blank.start - target.B().ChipBase()), blank.size,
              kErased);
  target.Chip().SetStuckBlock(blank.start - target.B().ChipBase());
  ASSERT_EQ(target.Erase(c.base), Done(tl::CmdErase));
  const auto in_window = std::count_if(blocks.begin(), blocks.end(),
                                       [&](const Block& b) { return b.start >= c.base; });
  EXPECT_EQ(target.Mailbox(kProgress), static_cast<std::uint32_t>(in_window));
}

// A block that never erases: the failure names its first address; the blocks before it are
// erased, the chip reads its array again.
TEST_P(TrapHandlerErase, ABlockThatDoesNotEraseFailsWithItsAddress) {
  const EraseCase& c = GetParam();
  Target target(c.model);
  std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
  const std::vector<Block> blocks = Blocks(target);
  const Block& stuck = blocks[blocks.size() - 2];
  target.Chip().SetStuckBlock(stuck.start + 0x100 - target.B().ChipBase());
  EXPECT_EQ(target.Erase(c.base), Failed(tl::CmdErase, tl::CauseEraseNotDone));
  EXPECT_EQ(target.Mailbox(kFailAddress), stuck.start);
  EXPECT_EQ(target.Table(tl::TableCause), tl::CauseEraseNotDone);
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.FlashByte(c.base), kErased);
  const auto before = std::count_if(blocks.begin(), blocks.end(), [&](const Block& b) {
    return b.start >= c.base && b.start < stuck.start;
  });
  EXPECT_EQ(target.Mailbox(kProgress), static_cast<std::uint32_t>(before));
  // The host reads flash, not status, afterwards.
  EXPECT_EQ(target.Chip().Read(stuck.start - target.B().ChipBase(), 1, target.B().NowNs()),
            kPattern);
}

INSTANTIATE_TEST_SUITE_P(
    Models, TrapHandlerErase,
    testing::Values(EraseCase{"amd16-top-2m", kWindow2M}, EraseCase{"amd16-top-2m", kWindow1M},
                    EraseCase{"amd16-bottom-2m", kWindow1M},
                    EraseCase{"amd16-bottom-2m", kWindow2M}, EraseCase{"amd16-top-1m", kWindow1M},
                    EraseCase{"amd16-bottom-1m", kWindow1M}, EraseCase{"amd8-2m", kWindow2M},
                    EraseCase{"amd8-2m", kWindow1M}, EraseCase{"intel16-2m", kWindow2M},
                    EraseCase{"intel16-2m", kWindow1M}, EraseCase{"nocfi-1m", kWindow1M},
                    EraseCase{"amd8only-1m", kWindow1M}, EraseCase{"intel16-bottom-2m", kWindow2M},
                    EraseCase{"intel16-bottom-2m", kWindow1M}),
    [](const testing::TestParamInfo<EraseCase>& info) {
      std::string name = CaseName(info.param.model);
      return name + (info.param.base == kWindow1M ? "_1M" : "_2M");
    });

}  // namespace
