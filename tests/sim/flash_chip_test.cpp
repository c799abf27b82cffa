// What every NOR flash chip model shares, as a trap handler meets it on the bus: the list of
// models, what each answers to the CFI query and to autoselect, its blocks, programming that
// only clears bits, block erase, the faults, narrow writes, the CFI's times against the chip's,
// the saved state, and any traffic at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sim/flash_chip.h"
#include "sim/state_codec.h"
#include "tests/sim/flash_bus.h"

namespace sim_test {
namespace {

// --- The list of models ---

TEST(FlashChipModels, StartWithTheTwoMegabyteTopBootChipAndEachMakesItself) {
  const std::vector<sim::FlashChipModel>& models = sim::FlashChipModels();
  ASSERT_FALSE(models.empty());
  EXPECT_EQ(models.front().name, "amd16-top-2m");
  for (const sim::FlashChipModel& model : models) {
    std::unique_ptr<FlashChip> chip = Made(std::string(model.name));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->Name(), model.name);
    EXPECT_FALSE(model.description.empty());
    EXPECT_LE(model.description.size(), 80u - 24u) << "fits a --help line: " << model.name;
    EXPECT_EQ(chip->Array().size(), chip->Size());
    EXPECT_TRUE(std::all_of(chip->Array().begin(), chip->Array().end(),
                            [](std::uint8_t b) { return b == 0xFF; }))
        << "made erased: " << model.name;
    EXPECT_TRUE(chip->InReadArray());
    EXPECT_EQ(chip->BusyUntil(), 0u);
  }
  // An unlisted name gives null, not a default chip. Make is called directly because Made reports
  // a null chip as a test failure.
  EXPECT_EQ(FlashChip::Make("amd16-top-4m", FlashTimingPreset::kFast), nullptr);
  EXPECT_EQ(FlashChip::Make("", FlashTimingPreset::kTypical), nullptr);
}

// --- What each model says it is ---

struct Region {
  std::uint32_t block_bytes;
  std::uint32_t count;
};

// One row per chip model, with the expected values as literals independent of what the chip
// reports. cfi_regions and block_map differ for top-boot AMD parts, whose query lists the small
// blocks first although they lie at the end of the chip. BlockErase and AnyTraffic use only the
// model name.
struct IdentityCase {
  const char* model;
  std::uint16_t command_set;  // 0: no CFI
  unsigned bus_bytes;
  std::uint32_t size;
  std::uint16_t interface_code;
  std::uint16_t maker;
  std::uint16_t device;             // in byte mode its low byte answers
  std::uint8_t boot_flag;           // the AMD vendor table's: 2 bottom, 3 top; 0 none
  std::vector<Region> cfi_regions;  // as the query lists them
  std::vector<Region> block_map;    // in address order
};

// A block map has to add up to the chip's size. Here 0x4000 + 2 * 0x2000 + 0x8000 + 31 * 0x10000 =
// 0x200000.
const std::vector<Region> k2MbSmallFirst{{0x4000, 1}, {0x2000, 2}, {0x8000, 1}, {0x10000, 31}};
const std::vector<Region> k2MbTop{{0x10000, 31}, {0x8000, 1}, {0x2000, 2}, {0x4000, 1}};
const std::vector<Region> k1MbSmallFirst{{0x4000, 1}, {0x2000, 2}, {0x8000, 1}, {0x10000, 15}};
const std::vector<Region> k1MbTop{{0x10000, 15}, {0x8000, 1}, {0x2000, 2}, {0x4000, 1}};
const std::vector<Region> kIntelTop{{0x10000, 31}, {0x2000, 8}};
const std::vector<Region> kIntelBottom{{0x2000, 8}, {0x10000, 31}};
const std::vector<Region> k1MbUniform{{0x10000, 16}};

// The rows copy the region vectors during start-up, and objects at namespace scope are initialized
// from top to bottom, so those vectors must stay defined above this table.
const IdentityCase kIdentities[] = {
    // Top-boot AMD parts list their regions smallest first, as the bottom-boot ones do.
    {"amd16-top-2m", 2, 2, 0x200000, 2, 0x0001, 0x22C4, 3, k2MbSmallFirst, k2MbTop},
    {"amd16-bottom-2m", 2, 2, 0x200000, 2, 0x0001, 0x2249, 2, k2MbSmallFirst, k2MbSmallFirst},
    {"amd16-top-1m", 2, 2, 0x100000, 2, 0x0001, 0x22DA, 3, k1MbSmallFirst, k1MbTop},
    {"amd16-bottom-1m", 2, 2, 0x100000, 2, 0x0001, 0x225B, 2, k1MbSmallFirst, k1MbSmallFirst},
    {"amd8-2m", 2, 1, 0x200000, 2, 0x0020, 0x22C4, 3, k2MbSmallFirst, k2MbTop},
    // Intel lists regions from address 0.
    {"intel16-2m", 3, 2, 0x200000, 1, 0x0089, 0x88C2, 0, kIntelTop, kIntelTop},
    {"nocfi-1m", 0, 2, 0x100000, 0, 0x0001, 0x225B, 0, {}, k1MbSmallFirst},
    // Interface code 0: x8 only.
    {"amd8only-1m", 2, 1, 0x100000, 0, 0x0001, 0x0038, 2, k1MbUniform, k1MbUniform},
    {"intel16-bottom-2m", 3, 2, 0x200000, 1, 0x0089, 0x88C3, 0, kIntelBottom, kIntelBottom},
};

class ChipIdentity : public testing::TestWithParam<IdentityCase> {};

// Enters query mode with one write and reads the table through Bus::Query, which takes word
// offsets and applies the model's stride: two bytes per word, or one on a x8-only part. The cells
// stay erased throughout, so 0xFF at the end shows that array data is back.
TEST_P(ChipIdentity, AnswersTheCfiQueryWithItsGeometryAnywhereInTheChip) {
  const IdentityCase& c = GetParam();
  std::unique_ptr<FlashChip> chip = Made(c.model);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->Size(), c.size);
  EXPECT_EQ(chip->BusBytes(), c.bus_bytes);
  Bus bus(*chip);
  bus.Write(bus.QueryAddress(), 0x98);
  if (c.command_set == 0) {
    // The ignored write leaves the erased array on the bus, so the read gives 0xFF. The case ends
    // here because there is no table to check.
    EXPECT_TRUE(chip->InReadArray()) << "a chip without CFI ignores the query";
    EXPECT_EQ(bus.Query(0x10), 0xFF);
    return;
  }
  EXPECT_FALSE(chip->InReadArray());
  // The chip decodes only the low address bits in query mode.
  for (std::uint32_t base : {0u, c.size / 2, c.size - 0x200}) {
    // On a 2 MB chip the bases are 0, 0x100000 and 0x1FFE00. With a stride of 2, word 0x10 is then
    // read at 0x20, 0x100020 and 0x1FFE20.
    EXPECT_EQ(bus.Query(0x10, base), 'Q') << base;
    EXPECT_EQ(bus.Query(0x11, base), 'R') << base;
    EXPECT_EQ(bus.Query(0x12, base), 'Y') << base;
  }
  if (c.bus_bytes == 2) {
    EXPECT_EQ(bus.Read(2 * 0x10), 'Q') << "query data on DQ0-DQ7 only";
    // A 32-bit read takes words 0x10 and 0x11 in turn, low half first: 0x0051 and 0x0052 give
    // 0x00520051.
    EXPECT_EQ(chip->Read(2 * 0x10, 4, bus.now_), 'Q' | 'R' << 16) << "two cycles";
  } else if (!bus.X8Only()) {
    EXPECT_EQ(chip->Read(2 * 0x10 + 1, 1, bus.now_), 0) << "the word's high byte";
  } else {
    EXPECT_EQ(bus.Read(0x11), 'R') << "byte n at byte n";
  }
  EXPECT_EQ(bus.Query16(0x13), c.command_set);
  // The table holds the size as a power of two: 21 stands for 0x200000 and 20 for 0x100000.
  EXPECT_EQ(std::uint32_t{1} << bus.Query(0x27), c.size);
  EXPECT_EQ(bus.Query16(0x28), c.interface_code);
  ASSERT_EQ(bus.Query(0x2C), c.cfi_regions.size());
  for (std::uint32_t i = 0; i < c.cfi_regions.size(); ++i) {
    // A region takes four bytes: the block count less one, then the block size in units of 256
    // bytes. Thirty-one blocks of 0x10000 are stored as 30 and 0x100.
    EXPECT_EQ(bus.Query16(0x2D + 4 * i) + 1u, c.cfi_regions[i].count) << "region " << i;
    EXPECT_EQ(bus.Query16(0x2F + 4 * i) * 256u, c.cfi_regions[i].block_bytes) << "region " << i;
  }
  const std::uint16_t vendor = bus.Query16(0x15);
  // The vendor table must begin after the region list. Four regions fill 0x2D to 0x3C, so the
  // earliest place for it is 0x3D.
  EXPECT_GT(vendor, 0x2C + 4 * c.cfi_regions.size());
  EXPECT_EQ(bus.Query(vendor), 'P');
  EXPECT_EQ(bus.Query(vendor + 1), 'R');
  EXPECT_EQ(bus.Query(vendor + 2), 'I');
  // Rows with flag 0 skip the version and boot checks but have already passed the 'P', 'R', 'I'
  // check. The version digits are ASCII characters, not numbers.
  if (c.boot_flag != 0) {
    EXPECT_EQ(bus.Query(vendor + 3), '1');
    EXPECT_GE(bus.Query(vendor + 4), '1') << "the boot flag arrived with version 1.1";
    EXPECT_EQ(bus.Query(vendor + 0x0F), c.boot_flag);
  }
  bus.ReadArray();
  EXPECT_TRUE(chip->InReadArray());
  EXPECT_EQ(bus.Query(0x10), 0xFF);
}

TEST_P(ChipIdentity, HasTheBlocksOfItsDataSheet) {
  const IdentityCase& c = GetParam();
  std::unique_ptr<FlashChip> chip = Made(c.model);
  ASSERT_NE(chip, nullptr);
  std::vector<std::uint32_t> starts;
  std::uint32_t at = 0;
  for (const Region& region : c.block_map) {
    for (std::uint32_t i = 0; i < region.count; ++i, at += region.block_bytes) starts.push_back(at);
  }
  // BlockStarts ends with the chip's size as one extra entry, so each block has an end to pair
  // with its start. The 2 MB top-boot list closes with 0x1F0000, 0x1F8000, 0x1FA000, 0x1FC000 and
  // 0x200000. BlockErase relies on that last entry.
  starts.push_back(at);
  EXPECT_EQ(chip->BlockStarts(), starts);
  EXPECT_EQ(at, c.size);
}

TEST_P(ChipIdentity, GivesItsMakerAndDeviceInAutoselectAnywhereInTheChip) {
  const IdentityCase& c = GetParam();
  std::unique_ptr<FlashChip> chip = Made(c.model);
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  // The Intel command is a single write at any address, while the AMD one counts only after the
  // two unlock cycles that AmdCommand sends first.
  if (IsIntel(c.model)) {
    bus.Write(0x1234, 0x90);
  } else {
    bus.AmdCommand(0x90);
  }
  EXPECT_FALSE(chip->InReadArray());
  // A byte-wide bus shows only the low half of the device code, so 0x22C4 is read as 0xC4.
  const std::uint32_t device = c.bus_bytes == 1 ? c.device & 0xFF : c.device;
  for (std::uint32_t base : {0u, c.size / 2 + 0x200}) {
    EXPECT_EQ(bus.Read(base), c.maker) << base;
    EXPECT_EQ(bus.Read(base + bus.WordStride()), device) << base;
  }
  if (c.bus_bytes == 2) {
    // Maker and device come out of one 32-bit read as two bus cycles; for amd16-top-2m that is
    // 0x22C40001.
    EXPECT_EQ(chip->Read(0, 4, bus.now_), c.maker | std::uint32_t{c.device} << 16);
  }
  bus.ReadArray();
  EXPECT_TRUE(chip->InReadArray());
  EXPECT_EQ(bus.Read(0), c.bus_bytes == 1 ? 0xFFu : 0xFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Models, ChipIdentity, testing::ValuesIn(kIdentities),
                         [](const auto& info) { return CaseName(info.param.model); });

// --- Programming only clears bits ---

struct ProgramCase {
  const char* model;
  std::uint32_t old_cell;
  std::uint32_t data;
  std::uint32_t result;
  bool fails;  // a bit asked to go from 0 to 1
};

// The result is always old AND data, and a row fails when data has a bit set that old lacks. For
// old 0x1030 and data 0x1234, bits 0x0204 would have to rise, so the cell stays 0x1030 and the
// program fails.
const ProgramCase kPrograms[] = {
    {"amd16-top-2m", 0xFFFF, 0x1234, 0x1234, false},
    {"amd16-top-2m", 0x1234, 0x1030, 0x1030, false},
    {"amd16-top-2m", 0x1234, 0x1234, 0x1234, false},
    {"amd16-top-2m", 0x1030, 0x1234, 0x1030, true},
    {"amd16-top-2m", 0x00FF, 0xFF00, 0x0000, true},
    {"amd8-2m", 0xFF, 0x5A, 0x5A, false},
    {"amd8-2m", 0x5A, 0x0F, 0x0A, true},
    {"intel16-2m", 0xFFFF, 0xA5C3, 0xA5C3, false},
    {"intel16-2m", 0x1030, 0x1234, 0x1030, true},
    {"amd8only-1m", 0xFF, 0x5A, 0x5A, false},
    {"amd8only-1m", 0x5A, 0x0F, 0x0A, true},
    {"intel16-bottom-2m", 0xFFFF, 0xA5C3, 0xA5C3, false},
};

class ProgramOnlyClearsBits : public testing::TestWithParam<ProgramCase> {};

// Runs one program over a prepared cell and checks the stored value first, then how the chip
// reports the outcome. A good program and a failed one leave the chip in different modes, and the
// two families differ as well, hence the branches.
TEST_P(ProgramOnlyClearsBits, NewCellIsOldAndDataAndAZeroToOneFailsUntilReset) {
  const ProgramCase& c = GetParam();
  std::unique_ptr<FlashChip> chip = Made(c.model);
  ASSERT_NE(chip, nullptr);
  constexpr std::uint32_t kAt = 0x20000;
  // SetCell writes the array behind the chip's back. It takes no commands and no time, so the old
  // value can be anything without an erase first.
  SetCell(*chip, kAt, c.old_cell);
  Bus bus(*chip);
  bus.Program(kAt, c.data);
  ASSERT_GT(chip->BusyUntil(), bus.now_);
  bus.WaitUntilReady();
  // The array is inspected directly because a bus read may still give status here: after any Intel
  // program, and after a failed AMD one.
  EXPECT_EQ(CellAt(*chip, kAt), c.result);
  const bool intel = IsIntel(c.model);
  if (!c.fails) {
    // An Intel chip goes on showing status after a good program until it gets 0xFF. An AMD chip
    // returns to array data by itself, so no reset is sent for it.
    if (intel) {
      EXPECT_EQ(bus.Status(kAt), kSr7);
      bus.ReadArray();
    }
    EXPECT_EQ(bus.Read(kAt), c.result);
    EXPECT_TRUE(chip->InReadArray());
    return;
  }
  if (intel) {
    EXPECT_EQ(bus.Status(kAt), kSr7 | kSr4);
  } else {
    // DQ5 and the status stay until a reset, whatever else the host writes.
    for (int read = 0; read < 3; ++read) {
      const std::uint8_t status = bus.Status(kAt);
      EXPECT_TRUE(status & kDq5) << read;
      // DQ7 gives the complement of bit 7 of the data. For 0x1234 the low byte is 0x34 with bit 7
      // clear, so DQ7 reads 1.
      EXPECT_EQ(status & kDq7, ~c.data & kDq7) << read;
    }
    // The failed chip must ignore this whole program sequence. The clock then moves on by a full
    // second, so an operation that had started after all would have finished and changed the cell
    // at 0x30000.
    bus.AmdProgram(0x30000, 0x0000);
    bus.now_ += 1'000'000'000;
    EXPECT_TRUE(bus.Status(kAt) & kDq5);
    EXPECT_EQ(CellAt(*chip, 0x30000), chip->BusBytes() == 1 ? 0xFFu : 0xFFFFu);
  }
  EXPECT_FALSE(chip->InReadArray());
  bus.ReadArray();
  EXPECT_TRUE(chip->InReadArray());
  EXPECT_EQ(bus.Read(kAt), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cells, ProgramOnlyClearsBits, testing::ValuesIn(kPrograms),
                         [](const auto& info) {
                           // The row index keeps the names unique, since several rows share a
                           // model and googletest refuses duplicate names in a suite.
                           return CaseName(info.param.model) + "_" + std::to_string(info.index);
                         });

// --- Erase of one block ---

class BlockErase : public testing::TestWithParam<IdentityCase> {};

// Erases the blocks one at a time in a chip full of zeros, so that exactly one block may turn to
// 0xFF. The time each size took is collected on the way and compared at the end.
TEST_P(BlockErase, EachBlockErasesAloneAndSmallBlocksSooner) {
  std::unique_ptr<FlashChip> chip = Made(GetParam().model);
  ASSERT_NE(chip, nullptr);
  const std::vector<std::uint32_t> starts = chip->BlockStarts();
  std::vector<std::uint8_t>& cells = chip->Array();
  Bus bus(*chip);
  // Checks the half-open range from begin to end. An empty range counts as a match, which covers
  // the part below the first block and the part above the last.
  const auto all = [&](std::uint32_t begin, std::uint32_t end, std::uint8_t value) {
    return std::all_of(cells.begin() + begin, cells.begin() + end,
                       [value](std::uint8_t b) { return b == value; });
  };
  std::map<std::uint32_t, std::uint64_t> time_by_size;
  for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
    // Refilled for each block, otherwise the 0xFF left by the previous erase would fail the checks
    // on the neighbours.
    std::fill(cells.begin(), cells.end(), 0x00);
    // Any address in the block names it.
    const std::uint32_t bytes = starts[b + 1] - starts[b];
    bus.Erase(starts[b] + bytes / 2);
    // Must be taken before WaitUntilReady, which moves now_ up to the end of the operation and
    // would leave a duration of 0.
    time_by_size[bytes] = bus.BusyFor();
    bus.WaitUntilReady();
    bus.ReadArray();
    EXPECT_TRUE(all(starts[b], starts[b + 1], 0xFF)) << "block at " << starts[b];
    EXPECT_TRUE(all(0, starts[b], 0x00)) << "below the block at " << starts[b];
    EXPECT_TRUE(all(starts[b + 1], chip->Size(), 0x00)) << "above the block at " << starts[b];
  }
  // The map iterates by ascending block size, so each time has to exceed that of the next smaller
  // size. With uniform blocks there is a single entry, and the check only asks for a time above 0.
  std::uint64_t smaller = 0;
  for (const auto& [bytes, took] : time_by_size) {
    EXPECT_GT(took, smaller) << bytes << " bytes";
    smaller = took;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, BlockErase, testing::ValuesIn(kIdentities),
                         [](const auto& info) { return CaseName(info.param.model); });

// --- Faults ---

enum class Stuck { kCell, kBlock };

struct FaultCase {
  const char* model;
  Stuck stuck;
  std::uint8_t failure;  // the bit that reports it: DQ5, SR.4 or SR.5
};

const FaultCase kFaults[] = {
    {"amd16-top-2m", Stuck::kCell, kDq5},
    {"amd16-top-2m", Stuck::kBlock, kDq5},
    {"amd8-2m", Stuck::kCell, kDq5},
    {"nocfi-1m", Stuck::kBlock, kDq5},
    {"intel16-2m", Stuck::kCell, kSr4},
    {"intel16-2m", Stuck::kBlock, kSr5},
    {"amd8only-1m", Stuck::kCell, kDq5},
    {"amd8only-1m", Stuck::kBlock, kDq5},
    {"intel16-bottom-2m", Stuck::kBlock, kSr5},
};

class StuckFaults : public testing::TestWithParam<FaultCase> {};

// Covers both faults with the same ending: the failure bit appears exactly at the chip's time
// limit, and the chip stays out of read mode until it is reset. The cells are prepared so that a
// successful operation would show: zeros before an erase, 0xFF before a program.
TEST_P(StuckFaults, ReportTheFailureAtTheTimeLimitAndLeaveTheCellsAsTheyWere) {
  const FaultCase& c = GetParam();
  std::unique_ptr<FlashChip> chip = Made(c.model);
  ASSERT_NE(chip, nullptr);
  constexpr std::uint32_t kAt = 0x80000;
  constexpr std::uint32_t kNeighbour = kAt + 2;
  std::fill(chip->Array().begin(), chip->Array().end(), 0x00);
  Bus bus(*chip);
  if (c.stuck == Stuck::kCell) {
    std::fill(chip->Array().begin(), chip->Array().end(), 0xFF);
    // On a 16-bit bus this marks byte 0x80001 while the program goes to 0x80000; on a byte-wide
    // bus both are 0x80000. The neighbour at 0x80002 lies outside the word in either case.
    chip->SetStuckCell(kAt + chip->BusBytes() - 1);  // any byte of the word names it
    bus.Program(kNeighbour, 0x0000);
    // The neighbour gives the normal program time, against which the stuck cell's longer attempt
    // is measured below.
    const std::uint64_t good = bus.BusyFor();
    bus.WaitUntilReady();
    bus.ReadArray();
    bus.Program(kAt, 0x0000);
    EXPECT_GT(bus.BusyFor(), good) << "it tries until its limit";
  } else {
    chip->SetStuckBlock(kAt + 0x1234);
    bus.Erase(kAt);
  }
  const std::uint64_t limit = chip->BusyUntil();
  ASSERT_GT(limit, bus.now_);
  // The limit is tested from both sides: one nanosecond earlier the failure bit is still clear,
  // and at the limit itself it is set.
  bus.now_ = limit - 1;
  EXPECT_EQ(bus.Status(kAt) & c.failure, 0) << "not before the limit";
  bus.now_ = limit;
  EXPECT_EQ(bus.Status(kAt) & c.failure, c.failure);
  EXPECT_FALSE(chip->InReadArray());
  bus.ReadArray();
  EXPECT_TRUE(chip->InReadArray());
  if (c.stuck == Stuck::kCell) {
    EXPECT_EQ(bus.Read(kAt), chip->BusBytes() == 1 ? 0xFFu : 0xFFFFu);
    EXPECT_EQ(bus.Read(kNeighbour), 0u);
  } else {
    EXPECT_EQ(bus.Read(kAt), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, StuckFaults, testing::ValuesIn(kFaults), [](const auto& info) {
  return CaseName(info.param.model) + (info.param.stuck == Stuck::kCell ? "_Cell" : "_Block");
});

// --- Writes narrower than the bus ---

struct NarrowCase {
  const char* name;
  const char* model;
  std::uint32_t offset;  // of the byte programmed
  std::uint8_t byte;
  std::uint32_t word;    // what the chip then holds at the word
  // Three command writes and the data write make 4 on a 16-bit bus. On a byte-wide bus a one-byte
  // write has the full width, so the count stays 0.
  std::uint32_t narrow;  // writes counted, the unlock cycles included
};

const NarrowCase kNarrow[] = {
    // The lane the CPU does not drive reads 0x00 and programs its zeros too.
    {"X16LowLane", "amd16-top-2m", 0x3000, 0x5A, 0x005A, 4},
    {"X16HighLane", "amd16-top-2m", 0x3001, 0x5A, 0x5A00, 4},
    {"X16Intel", "intel16-2m", 0x3001, 0x5A, 0x5A00, 4},
    {"X8", "amd8-2m", 0x3001, 0x5A, 0x5A, 0},
    {"X8Only", "amd8only-1m", 0x3001, 0x5A, 0x5A, 0},
};

class NarrowWrites : public testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowWrites, AreCountedAndTheOtherLaneIsTakenAsZero) {
  const NarrowCase& c = GetParam();
  std::unique_ptr<FlashChip> chip = Made(c.model);
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  // Goes straight to the chip, because Bus::Write always uses the full bus width and would never
  // produce a narrow write.
  const auto byte = [&](std::uint32_t offset, std::uint8_t value) {
    chip->Write(offset, 1, value, bus.now_);
  };
  if (IsIntel(c.model)) {
    // Commands only work on the lane of DQ0-DQ7, at an even offset.
    byte(c.offset & ~1u, 0x60);
    // The 0x60 and 0xD0 pair unlocks the block, without which the program would be refused; 0x40
    // then makes the next write the data.
    byte(c.offset & ~1u, 0xD0);
    byte(c.offset & ~1u, 0x40);
  } else {
    // On x16 the command bytes land on DQ0-DQ7 at even offsets, so the commands still work.
    byte(bus.FirstUnlock(), 0xAA);
    byte(bus.SecondUnlock(), 0x55);
    byte(bus.FirstUnlock(), 0xA0);
  }
  byte(c.offset, c.byte);
  bus.WaitUntilReady();
  bus.ReadArray();
  // The offset is rounded down to the bus word: 0x3001 becomes 0x3000 on a 16-bit bus and stays
  // 0x3001 on a byte-wide one.
  EXPECT_EQ(bus.Read(c.offset & ~(chip->BusBytes() - 1)), c.word);
  EXPECT_EQ(chip->WrongWidthWrites(), c.narrow);
}

INSTANTIATE_TEST_SUITE_P(Lanes, NarrowWrites, testing::ValuesIn(kNarrow),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WideWrites, AWordAfterTheProgramCommandProgramsOnlyItsFirstCycle) {
  std::unique_ptr<FlashChip> chip = Made("amd16-top-2m");
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  bus.AmdCommand(0xA0);
  // Two 16-bit cycles: the second arrives while the chip programs the first.
  chip->Write(0x4000, 4, 0x11223344, bus.now_);
  bus.WaitUntilReady();
  // The low half 0x3344 is programmed at 0x4000. The 0x1122 meant for 0x4002 comes while the chip
  // is busy and is lost, so that word stays 0xFFFF.
  EXPECT_EQ(chip->Read(0x4000, 4, bus.now_), 0xFFFF3344u);
  EXPECT_EQ(chip->WrongWidthWrites(), 0u);
}

// --- Timing and the CFI's times ---

struct TimingCase {
  const char* model;
  FlashTimingPreset preset;
};

class CfiTimes : public testing::TestWithParam<TimingCase> {};

// Reads the times the chip announces and then measures real operations against them: good cells
// and blocks against the typical times, stuck ones against the maximum times.
TEST_P(CfiTimes, CoverWhatTheChipTakesAndItsTimeLimits) {
  const TimingCase& c = GetParam();
  constexpr std::uint64_t kUs = 1000;
  constexpr std::uint64_t kMs = 1000 * kUs;
  std::unique_ptr<FlashChip> chip = Made(c.model, c.preset);
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  bus.Write(bus.QueryAddress(), 0x98);
  // The typical times are powers of two, and the maximum is a further shift of the typical one. A
  // 4 at 0x1F would mean 16 microseconds, and a 5 at 0x23 would then allow 16 << 5 = 512. They are
  // all read before ReadArray, after which these offsets give cells again.
  const std::uint64_t program_typ = (std::uint64_t{1} << bus.Query(0x1F)) * kUs;
  const std::uint64_t erase_typ = (std::uint64_t{1} << bus.Query(0x21)) * kMs;
  const std::uint64_t chip_typ = (std::uint64_t{1} << bus.Query(0x22)) * kMs;
  const std::uint64_t program_max = program_typ << bus.Query(0x23);
  const std::uint64_t erase_max = erase_typ << bus.Query(0x25);
  const std::uint64_t chip_max = chip_typ << bus.Query(0x26);
  EXPECT_GT(bus.Query(0x23), 0) << "0 would say: no maximum given";
  EXPECT_GT(bus.Query(0x25), 0);
  bus.ReadArray();

  constexpr std::uint32_t kMainBlock = 0x80000;  // 64 KB on every model
  // The faults sit apart from the good targets, the word at 0x100 and the block at 0x80000, so a
  // single chip serves for all four measurements.
  chip->SetStuckCell(0x200);
  chip->SetStuckBlock(0x90000);
  bus.Program(0x100, 0x0000);
  EXPECT_LE(bus.BusyFor(), program_typ);
  bus.WaitUntilReady();
  bus.ReadArray();
  bus.Program(0x200, 0x0000);
  EXPECT_LE(bus.BusyFor(), program_max);
  bus.WaitUntilReady();
  bus.ReadArray();
  bus.Erase(kMainBlock);
  const std::uint64_t erase = bus.BusyFor();
  EXPECT_LE(erase, erase_typ);
  bus.WaitUntilReady();
  bus.ReadArray();
  bus.Erase(0x90000);
  EXPECT_LE(bus.BusyFor(), erase_max);
  bus.WaitUntilReady();
  bus.ReadArray();

  if (c.preset == FlashTimingPreset::kTypical) {
    EXPECT_GE(program_typ, 8 * kUs);
    EXPECT_LE(program_typ, 32 * kUs);
    // A full 2 MB erase takes tens of seconds.
    const std::uint64_t chip_erase = erase * (chip->Size() / 0x10000);
    // The bounds of 10 and 60 seconds for 2 MB shrink with the chip, to 5 and 30 seconds for 1 MB.
    // The multiplication has to come before the division, because 0x100000 / 0x200000 in integers
    // is 0.
    EXPECT_GE(chip_erase, 10'000 * kMs * chip->Size() / 0x200000);
    EXPECT_LE(chip_erase, 60'000 * kMs * chip->Size() / 0x200000);
  } else {
    EXPECT_LT(erase, 1 * kMs) << "microseconds everywhere";
  }
  if (!IsIntel(c.model)) {
    // A whole-chip erase takes six cycles: the unlock pair and 0x80, then the unlock pair and
    // 0x10. The block at 0x90000 is still stuck, so the announced maximum has to cover its failing
    // attempt too.
    bus.AmdCommand(0x80);
    bus.AmdCommand(0x10);
    EXPECT_LE(bus.BusyFor(), chip_max) << "one block stuck";
  }
}

const TimingCase kTimings[] = {
    {"amd16-top-2m", FlashTimingPreset::kFast},      {"amd16-top-2m", FlashTimingPreset::kTypical},
    {"amd16-bottom-1m", FlashTimingPreset::kFast},   {"amd16-top-1m", FlashTimingPreset::kTypical},
    {"amd8-2m", FlashTimingPreset::kTypical},        {"intel16-2m", FlashTimingPreset::kFast},
    {"intel16-2m", FlashTimingPreset::kTypical},     {"amd8only-1m", FlashTimingPreset::kFast},
    {"intel16-bottom-2m", FlashTimingPreset::kFast},
};

INSTANTIATE_TEST_SUITE_P(Presets, CfiTimes, testing::ValuesIn(kTimings), [](const auto& info) {
  return CaseName(info.param.model) +
         (info.param.preset == FlashTimingPreset::kFast ? "_Fast" : "_Typical");
});

// --- The saved state ---

struct StateCase {
  const char* name;
  const char* model;
  // Puts the chip into the state to keep.
  void (*prepare)(Bus& bus);
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// StateCase.
const StateCase kStates[] = {
    {"AmdErasing", "amd16-top-2m", [](Bus& bus) { bus.AmdErase(0x1F0000); }},
    {"AmdProgramming", "amd8-2m", [](Bus& bus) { bus.AmdProgram(0x1001, 0x12); }},
    {"AmdTimedOut", "amd16-bottom-1m",
     [](Bus& bus) {
       bus.AmdProgram(0x2000, 0x0000);
       bus.WaitUntilReady();
       bus.AmdProgram(0x2000, 0xFFFF);
       bus.now_ += 1;
     }},
    {"AmdHalfwayThroughUnlock", "amd16-top-1m", [](Bus& bus) { bus.Unlock(); }},
    {"AmdQuery", "amd16-top-2m", [](Bus& bus) { bus.Write(kQueryAddress, 0x98); }},
    {"AmdAutoselect", "nocfi-1m", [](Bus& bus) { bus.AmdCommand(0x90); }},
    {"IntelUnlockedAndErasing", "intel16-2m",
     [](Bus& bus) {
       // This unlocks only the top 8 KB block, so the program at 0x100000 still meets a locked
       // block and the erase after it does not.
       bus.IntelUnlock(0x1FE000);
       bus.IntelProgram(0x100000, 0x0000);  // locked: the error bits
       bus.IntelErase(0x1FE000);
     }},
    {"IntelProgramPending", "intel16-2m", [](Bus& bus) { bus.Write(0x10, 0x40); }},
    {"AmdUnlockBypass", "amd16-bottom-2m", [](Bus& bus) { bus.AmdCommand(0x20); }},
};

class SavedState : public testing::TestWithParam<StateCase> {};

// Saves a chip in the middle of something, loads the bytes into a new one and compares the two,
// first by their visible state and then by their answers to the same bus cycles.
TEST_P(SavedState, LoadsIntoAFreshChipThatThenBehavesTheSame) {
  const StateCase& c = GetParam();
  std::unique_ptr<FlashChip> original = Made(c.model);
  ASSERT_NE(original, nullptr);
  // Clearing every third byte gives the array a pattern that a fresh, fully erased chip lacks, so
  // the comparison would notice if Load left the cells alone.
  for (std::size_t i = 0; i < original->Array().size(); i += 3) original->Array()[i] = 0x00;
  Bus bus(*original);
  c.prepare(bus);
  sim::StateWriter out;
  original->Save(out);

  std::unique_ptr<FlashChip> copy = Made(c.model);
  sim::StateReader in(out.Result());
  copy->Load(in);
  ASSERT_FALSE(in.Failed()) << in.Why();
  // Load must consume exactly what Save wrote; bytes left over would mean that the two disagree on
  // the layout.
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(copy->Array(), original->Array());
  EXPECT_EQ(copy->BusyUntil(), original->BusyUntil());
  EXPECT_EQ(copy->InReadArray(), original->InReadArray());

  // The same cycles from here give the same answers, status toggles and end included.
  Bus copy_bus(*copy);
  // A new Bus starts at kStartNs, but prepare may have moved the first one on. With different
  // clocks, busy chips would give different status.
  copy_bus.now_ = bus.now_;
  const std::vector<std::uint32_t> probes{0x1F0000, 0x1001, 0x2000, 0x20, 0x1FE004, 0x10};
  const auto answers = [&](Bus& b, FlashChip& chip) {
    std::vector<std::uint32_t> seen;
    // The modulo fits the probes to 1 MB chips, where 0x1F0000 becomes 0xF0000. Status reads can
    // toggle bits, so both chips must see the same reads in the same order.
    for (std::uint32_t offset : probes) seen.push_back(b.Read(offset % chip.Size()));
    b.Write(0x10, 0x5555);  // a program's data for a pending command, a stray cycle otherwise
    b.now_ += 300'000;
    for (std::uint32_t offset : probes) seen.push_back(b.Read(offset % chip.Size()));
    return seen;
  };
  EXPECT_EQ(answers(copy_bus, *copy), answers(bus, *original));
  // Compared a second time because the write to 0x10 or an operation that ended in the meantime
  // may have changed cells.
  EXPECT_EQ(copy->Array(), original->Array());
}

INSTANTIATE_TEST_SUITE_P(States, SavedState, testing::ValuesIn(kStates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SavedStateRefused, FromAnotherModelOrCutShortAndTheChipKeepsItsOwn) {
  std::unique_ptr<FlashChip> one_mb = Made("amd16-top-1m");
  sim::StateWriter small;
  one_mb->Save(small);
  std::unique_ptr<FlashChip> intel = Made("intel16-2m");
  sim::StateWriter other_family;
  intel->Save(other_family);
  std::unique_ptr<FlashChip> amd = Made("amd16-top-2m");
  sim::StateWriter whole;
  amd->Save(whole);
  std::vector<std::uint8_t> cut = whole.Result();
  // Only the tail is missing, so the data looks right until nearly the end. A Load that stored
  // cells as it went would already have overwritten some by then.
  cut.resize(cut.size() - 3);
  // The table holds addresses, not copies, so the writers and cut have to outlive the loop below.
  const std::vector<std::uint8_t>* const refused[] = {&small.Result(), &other_family.Result(),
                                                      &cut};

  for (const std::vector<std::uint8_t>* bytes : refused) {
    std::unique_ptr<FlashChip> chip = Made("amd16-top-2m");
    // The saved chips are fully erased, so 0x42 at cell 0 would turn into 0xFF if a refused Load
    // had touched the array.
    chip->Array()[0] = 0x42;
    sim::StateReader in(*bytes);
    chip->Load(in);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(chip->Array()[0], 0x42);
  }
}

// --- Any traffic ---

class AnyTraffic : public testing::TestWithParam<IdentityCase> {};

// Command bytes the chips know, so that random cycles reach every mode, mixed with noise.
constexpr std::uint8_t kCommandBytes[] = {0xAA, 0x55, 0x90, 0x98, 0xA0, 0x80, 0x30, 0x10, 0xF0,
                                          0xFF, 0x70, 0x50, 0x40, 0x20, 0xD0, 0x60, 0x01, 0x2F};

// Each round sends 50 random accesses, then the resets, and then requires that a read gives the
// array's own bytes. The traffic may change cells; what must hold is that the bus and the array
// agree afterwards.
TEST_P(AnyTraffic, LeavesTheCellsInPlaceAndTheWayBackToReadModeWorks) {
  constexpr unsigned kSeed = 20270105;
  // The fixed seed lets a failing round be repeated by running the same build again.
  std::mt19937 random(kSeed);
  std::unique_ptr<FlashChip> chip = Made(GetParam().model);
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  // Offsets use all 32 bits and so run far past the chip's end, which the chip has to cope with
  // itself.
  const auto any_offset = [&] { return static_cast<std::uint32_t>(random()); };
  const auto any_command = [&] { return kCommandBytes[random() % sizeof kCommandBytes]; };
  for (int round = 0; round < 200; ++round) {
    for (int access = 0; access < 50; ++access) {
      const unsigned width = 1u << (random() % 3);
      // The width is 1, 2 or 4 bytes, and clearing the low bits aligns the offset to it: 0x1237
      // with width 4 becomes 0x1234.
      const std::uint32_t offset = any_offset() & ~(width - 1);
      switch (random() % 4) {
        case 0:
          chip->Read(offset, width, bus.now_);
          break;
        case 1:
          chip->Write(offset, width, static_cast<std::uint32_t>(random()), bus.now_);
          break;
        case 2:
          // Unlock cycles, now and then one of them wrong, then a command.
          if (random() % 8) bus.Write(kFirstUnlock, 0xAA);
          if (random() % 8) bus.Write(bus.SecondUnlock(), 0x55);
          bus.Write(random() % 8 ? kFirstUnlock : offset, any_command());
          break;
        default:
          bus.Write(random() % 4 ? offset : kQueryAddress, any_command());
          break;
      }
      // Steps of 0 to 2999 ns let some accesses fall inside a running operation and others after
      // its end.
      bus.now_ += random() % 3000;
    }
    ASSERT_EQ(chip->Array().size(), chip->Size());
    // What the handler does after every command: wait, then the resets of both families.
    for (std::uint32_t reset : {0xF0u, 0xF0u, 0x50u, 0xFFu, 0xFFu}) {
      // The wait comes before each reset because a reset can itself start an operation: after a
      // pending program command the first 0xF0 is taken as data. The repeated byte then finds the
      // chip ready to take it as a command.
      bus.WaitUntilReady();
      bus.Write(0, reset);
    }
    bus.WaitUntilReady();
    // The remainder is taken first and then rounded down to a multiple of four, so the four bytes
    // from here lie inside the chip.
    const std::uint32_t at = static_cast<std::uint32_t>(random()) % chip->Size() & ~3u;
    // The expected word is little-endian: bytes 0x11, 0x22, 0x33, 0x44 make 0x44332211. The top
    // byte is widened to unsigned before its shift, since 0x80 or more shifted by 24 does not fit
    // a signed int.
    EXPECT_EQ(chip->Read(at, 4, bus.now_),
              std::uint32_t{chip->Array()[at]} | chip->Array()[at + 1] << 8 |
                  chip->Array()[at + 2] << 16 | std::uint32_t{chip->Array()[at + 3]} << 24)
        << "round " << round;
    EXPECT_TRUE(chip->InReadArray()) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, AnyTraffic, testing::ValuesIn(kIdentities),
                         [](const auto& info) { return CaseName(info.param.model); });

}  // namespace
}  // namespace sim_test
