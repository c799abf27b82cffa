// The trap handler's probe on each chip model: the findings, no flash, a chip still busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/trap/chip_variants.h"
#include "tests/trap/handler_target.h"

namespace {

using namespace trap_handler_testing;

// ---- Findings, per chip model ---------------------------------------------------------------

struct FindingsCase {
  const char* model;
  std::uint32_t command_set;
  std::uint32_t cfi;
  std::uint32_t bus_width;
  std::uint32_t maker;
  std::uint32_t device;
};

class TrapHandlerFindings : public testing::TestWithParam<FindingsCase> {};

TEST_P(TrapHandlerFindings, IdentifyFillsTheTableFromTheChip) {
  const FindingsCase& c = GetParam();
  Target target(c.model);
  ASSERT_EQ(target.Identify(), Done(tl::CmdIdentify));
  EXPECT_EQ(target.Table(tl::TableFindings), tl::FindingsReady);
  EXPECT_EQ(target.Table(tl::TableCommandSet), c.command_set);
  EXPECT_EQ(target.Table(tl::TableCfi), c.cfi);
  EXPECT_EQ(target.Table(tl::TableBusWidth), c.bus_width);
  EXPECT_EQ(target.Table(tl::TableBusWidth), target.Chip().BusBytes());
  EXPECT_EQ(target.Table(tl::TableChipSize), target.Chip().Size());
  EXPECT_EQ(target.Table(tl::TableMaker), c.maker);
  EXPECT_EQ(target.Table(tl::TableDevice), c.device);
  EXPECT_EQ(target.Table(tl::TableCause), 0u);
  EXPECT_GT(target.Table(tl::TableEraseTimeoutMs), 0u);
  EXPECT_GT(target.Table(tl::TableProgramTimeoutUs), 0u);
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.Chip().WrongWidthWrites(), 0u);
  EXPECT_EQ(target.B().StrayWrites(), 0u);
  // Command cycles only in the upper 1 MB, inside both windows.
  EXPECT_GE(target.B().LowestChipWrite(), kWindow1M);

  // The regions in address order, each block where the chip has it.
  const std::vector<Block> blocks = Blocks(target);
  EXPECT_EQ(target.Table(tl::TableBlockCount), blocks.size());
  const std::uint32_t regions = target.Table(tl::TableRegionCount);
  ASSERT_GE(regions, 1u);
  ASSERT_LE(regions, 4u);
  std::size_t block = 0;
  for (std::uint32_t r = 0; r < regions; ++r) {
    const std::uint32_t start = target.Table(tl::TableRegions + 12 * r);
    const std::uint32_t size = target.Table(tl::TableRegions + 12 * r + 4);
    const std::uint32_t count = target.Table(tl::TableRegions + 12 * r + 8);
    for (std::uint32_t i = 0; i < count; ++i, ++block) {
      ASSERT_LT(block, blocks.size()) << "region " << r;
      EXPECT_EQ(target.B().ChipBase() + start + i * size, blocks[block].start) << "region " << r;
      EXPECT_EQ(size, blocks[block].size) << "region " << r;
    }
  }
  EXPECT_EQ(block, blocks.size());
}

INSTANTIATE_TEST_SUITE_P(
    Models, TrapHandlerFindings,
    testing::Values(FindingsCase{"amd16-top-2m", 2, 1, 2, 0x0001, 0x22C4},
                    FindingsCase{"amd16-bottom-2m", 2, 1, 2, 0x0001, 0x2249},
                    FindingsCase{"amd16-top-1m", 2, 1, 2, 0x0001, 0x22DA},
                    FindingsCase{"amd16-bottom-1m", 2, 1, 2, 0x0001, 0x225B},
                    // Byte mode: the device ID's low byte only, at byte offset 2.
                    FindingsCase{"amd8-2m", 2, 1, 1, 0x20, 0xC4},
                    FindingsCase{"intel16-2m", 3, 1, 2, 0x0089, 0x88C2},
                    FindingsCase{"nocfi-1m", 2, 0, 2, 0x0001, 0x225B},
                    // x8 only: query and IDs byte n at byte n.
                    FindingsCase{"amd8only-1m", 2, 1, 1, 0x01, 0x38},
                    FindingsCase{"intel16-bottom-2m", 3, 1, 2, 0x0089, 0x88C3}),
    [](const testing::TestParamInfo<FindingsCase>& info) { return CaseName(info.param.model); });

// What the array holds where the probe reads it must not change the findings: a x16 chip
// whose array there starts with its maker's ID is still a x16 chip.
struct ArrayCase {
  const char* name;
  const char* model;
  std::vector<std::uint8_t> bytes;  // at 0x7FF00000
  std::uint32_t bus_width;
};

class TrapHandlerFindingsOverData : public testing::TestWithParam<ArrayCase> {};

TEST_P(TrapHandlerFindingsOverData, AreTheChipsWhateverTheArrayHolds) {
  const ArrayCase& c = GetParam();
  Target target(c.model);
  std::copy(c.bytes.begin(), c.bytes.end(),
            target.Chip().Array().begin() + (kWindow1M - target.B().ChipBase()));
  ASSERT_EQ(target.Identify(), Done(tl::CmdIdentify));
  EXPECT_EQ(target.Table(tl::TableBusWidth), c.bus_width);
  EXPECT_EQ(target.Table(tl::TableChipSize), target.Chip().Size());
  const std::vector<std::uint8_t> data = {0x12, 0x34, 0x56};
  ASSERT_EQ(target.Program(0x7FF40001, data, kWindow1M), Done(tl::CmdProgram));
  EXPECT_EQ(target.FlashByte(0x7FF40003), 0x56);
  EXPECT_EQ(target.Chip().WrongWidthWrites(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, TrapHandlerFindingsOverData,
    testing::Values(ArrayCase{"X16MakerWord", "amd16-top-2m", {0x01, 0x00}, 2},
                    ArrayCase{"X16MakerWordSt", "amd8-2m", {0x20, 0x00}, 1},
                    ArrayCase{"X16Zeros", "amd16-bottom-1m", {0, 0, 0, 0}, 2},
                    ArrayCase{"X8OnlyMakerByte", "amd8only-1m", {0x01, 0x38}, 1}),
    [](const testing::TestParamInfo<ArrayCase>& info) { return std::string(info.param.name); });

TEST(TrapHandlerFindingsNone, NoFlashAnsweringIsNoFlashWithTheIdsRead) {
  Target target;
  EXPECT_EQ(target.Identify(), Failed(tl::CmdIdentify, tl::CauseNoFlash));
  EXPECT_EQ(target.Mailbox(kFailAddress), 0u);
  EXPECT_EQ(target.Table(tl::TableFindings), tl::FindingsNoFlash);
  EXPECT_EQ(target.Table(tl::TableCause), tl::CauseNoFlash);
  EXPECT_EQ(target.Table(tl::TableMaker), 0xFFFFu);
  EXPECT_EQ(target.Table(tl::TableDevice), 0xFFFFu);
  // Then no command touches the flash.
  EXPECT_EQ(target.Erase(kWindow1M), Failed(tl::CmdErase, tl::CauseNoFlash));
}

// An AMD part without CFI that the table does not name, its array's first byte with bit 7
// clear where the probe reads it: no flash, with its IDs, at once; not a wait as for a busy
// Intel chip, which answers every read with the same status.
TEST(TrapHandlerFindingsNone, AnUnnamedChipIsNoFlashWithItsIds) {
  Target target(std::make_unique<UnnamedDevice>(
      sim::FlashChip::Make("nocfi-1m", sim::FlashTimingPreset::kFast)));
  std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
  EXPECT_EQ(target.Identify(), Failed(tl::CmdIdentify, tl::CauseNoFlash));
  EXPECT_EQ(target.Table(tl::TableFindings), tl::FindingsNoFlash);
  EXPECT_EQ(target.Table(tl::TableMaker), 0x0001u);
  EXPECT_EQ(target.Table(tl::TableDevice), UnnamedDevice::kDevice);
  EXPECT_TRUE(target.Chip().InReadArray());
}

// A chip left in unlock bypass (555 <- AA, 2AA <- 55, 555 <- 20, in the bus's cycles), where
// it ignores F0, the query and the unlock cycles: the probe still finds it, and it programs.
struct BypassCase {
  const char* model;
  unsigned bytes;  // of each cycle
  std::uint32_t first_unlock;
  std::uint32_t second_unlock;
};

class TrapHandlerLeftInBypass : public testing::TestWithParam<BypassCase> {};

TEST_P(TrapHandlerLeftInBypass, IsFoundAndTakesItsWords) {
  const BypassCase& c = GetParam();
  Target target(c.model);
  for (const auto& [offset, data] : std::vector<std::pair<std::uint32_t, std::uint16_t>>{
           {c.first_unlock, 0xAA}, {c.second_unlock, 0x55}, {c.first_unlock, 0x20}}) {
    target.Chip().Write(offset, c.bytes, data, target.B().NowNs());
  }
  ASSERT_EQ(target.Identify(), Done(tl::CmdIdentify));
  EXPECT_EQ(target.Table(tl::TableCfi), 1u);
  EXPECT_EQ(target.Table(tl::TableBusWidth), c.bytes);
  const std::vector<std::uint8_t> data = {0x12, 0x34, 0x56};
  ASSERT_EQ(target.Program(0x7FF40000, data, kWindow1M), Done(tl::CmdProgram));
  EXPECT_EQ(target.FlashByte(0x7FF40002), 0x56);
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.Chip().WrongWidthWrites(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Models, TrapHandlerLeftInBypass,
                         testing::Values(BypassCase{"amd16-top-2m", 2, 0xAAA, 0x554},
                                         BypassCase{"amd8-2m", 1, 0xAAA, 0x555},
                                         BypassCase{"amd8only-1m", 1, 0x555, 0x2AA}),
                         [](const testing::TestParamInfo<BypassCase>& info) {
                           return CaseName(info.param.model);
                         });

// ---- A chip still busy from an interrupted erase ---------------------------------------------

// The CPU was reset in the middle of a block erase (typical times: most of a second): the
// probe waits for the chip instead of finding no flash, and the erase it interrupted ends.
struct BusyCase {
  const char* model;
  bool toggles;  // AMD: DQ6 toggles, so the probe waits before its first query
  std::vector<std::pair<std::uint32_t, std::uint16_t>> cycles;  // chip offset, data
};

class TrapHandlerBusyChip : public testing::TestWithParam<BusyCase> {};

TEST_P(TrapHandlerBusyChip, TheProbeWaitsForIt) {
  const BusyCase& c = GetParam();
  Target target(c.model, sim::FlashTimingPreset::kTypical);
  std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
  for (const auto& [offset, data] : c.cycles)
    target.Chip().Write(offset, 2, data, target.B().NowNs());
  ASSERT_NE(target.Chip().BusyUntil(), 0u);
  EXPECT_EQ(target.Identify(), Done(tl::CmdIdentify));
  EXPECT_EQ(target.Table(tl::TableFindings), tl::FindingsReady);
  EXPECT_EQ(target.Table(tl::TableChipSize), target.Chip().Size());
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.FlashByte(kWindowEnd - target.Chip().Size() + 0x100000), kErased);
  if (c.toggles) {
    EXPECT_EQ(target.Chip().WrongWidthWrites(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, TrapHandlerBusyChip,
    testing::Values(
        // 555 <- AA, 2AA <- 55, 555 <- 80, 555 <- AA, 2AA <- 55, SA <- 30 (x16: byte offsets)
        BusyCase{"amd16-top-2m",
                 true,
                 {{0xAAA, 0xAA},
                  {0x554, 0x55},
                  {0xAAA, 0x80},
                  {0xAAA, 0xAA},
                  {0x554, 0x55},
                  {0x100000, 0x30}}},
        // 60/D0: unlock the block; 20/D0: erase it
        BusyCase{"intel16-2m",
                 false,
                 {{0x100000, 0x60}, {0x100000, 0xD0}, {0x100000, 0x20}, {0x100000, 0xD0}}}),
    [](const testing::TestParamInfo<BusyCase>& info) { return CaseName(info.param.model); });

// A program that ran past its time limit (DQ5) before a reset of the CPU: the chip toggles
// until it is reset, and the probe resets it instead of waiting.
TEST(TrapHandlerBusyChipTimedOut, TheProbeResetsIt) {
  Target target("amd16-top-2m");
  const std::uint32_t stuck = 0x100000;
  target.Chip().SetStuckCell(stuck);
  for (const auto& [offset, data] : std::vector<std::pair<std::uint32_t, std::uint16_t>>{
           {0xAAA, 0xAA}, {0x554, 0x55}, {0xAAA, 0xA0}, {stuck, 0x1234}}) {
    target.Chip().Write(offset, 2, data, target.B().NowNs());
  }
  EXPECT_EQ(target.Identify(), Done(tl::CmdIdentify));
  EXPECT_EQ(target.Table(tl::TableFindings), tl::FindingsReady);
  EXPECT_TRUE(target.Chip().InReadArray());
}

}  // namespace
