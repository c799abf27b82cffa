// The NOR flash chip models as a trap handler meets them on the bus: what each answers to the
// CFI query and to autoselect, the unlock cycles, programming that only clears bits, the
// status bits while busy, block erase, the Intel locks and status register, the faults,
// narrow writes and the saved state. The command cycles and offsets here are written from the
// data sheets, not taken from the models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sim/flash_chip.h"
#include "sim/state_codec.h"

namespace sim_test {
namespace {

using sim::FlashChip;
using sim::FlashTimingPreset;

constexpr std::uint64_t kStartNs = 5'000'000;  // any board time: the chips keep no clock

// AMD/JEDEC command addresses as byte offsets: word addresses 555/2AA/55 in x16 mode; in byte
// mode the data sheets give AAA/555/AA.
constexpr std::uint32_t kFirstUnlock = 0xAAA;
constexpr std::uint32_t kSecondUnlockX16 = 0x554;
constexpr std::uint32_t kSecondUnlockX8 = 0x555;
constexpr std::uint32_t kQueryAddress = 0xAA;

constexpr std::uint8_t kDq7 = 0x80;
constexpr std::uint8_t kDq6 = 0x40;
constexpr std::uint8_t kDq5 = 0x20;
constexpr std::uint8_t kDq2 = 0x04;
constexpr std::uint8_t kSr7 = 0x80;
constexpr std::uint8_t kSr5 = 0x20;
constexpr std::uint8_t kSr4 = 0x10;
constexpr std::uint8_t kSr1 = 0x02;

std::string CaseName(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

bool IsIntel(const std::string& model) {
  return model.rfind("intel", 0) == 0;
}

std::unique_ptr<FlashChip> Made(const std::string& model,
                                FlashTimingPreset preset = FlashTimingPreset::kFast) {
  std::unique_ptr<FlashChip> chip = FlashChip::Make(model, preset);
  EXPECT_NE(chip, nullptr) << model;
  return chip;
}

// The chip on the CPU's bus, with the board's clock: accesses as wide as the chip's bus.
class Bus {
 public:
  explicit Bus(FlashChip& chip) : chip_(chip) {}

  void Write(std::uint32_t offset, std::uint32_t value) {
    chip_.Write(offset, chip_.BusBytes(), value, now_);
  }
  std::uint32_t Read(std::uint32_t offset) { return chip_.Read(offset, chip_.BusBytes(), now_); }
  std::uint8_t Status(std::uint32_t offset = 0) { return Read(offset) & 0xFF; }

  std::uint32_t SecondUnlock() const {
    return chip_.BusBytes() == 1 ? kSecondUnlockX8 : kSecondUnlockX16;
  }
  void Unlock() {
    Write(kFirstUnlock, 0xAA);
    Write(SecondUnlock(), 0x55);
  }
  void AmdCommand(std::uint8_t command) {
    Unlock();
    Write(kFirstUnlock, command);
  }
  void AmdProgram(std::uint32_t offset, std::uint32_t data) {
    AmdCommand(0xA0);
    Write(offset, data);
  }
  void AmdErase(std::uint32_t offset) {
    AmdCommand(0x80);
    Unlock();
    Write(offset, 0x30);
  }
  void IntelProgram(std::uint32_t offset, std::uint32_t data) {
    Write(offset, 0x40);
    Write(offset, data);
  }
  void IntelErase(std::uint32_t offset) {
    Write(offset, 0x20);
    Write(offset, 0xD0);
  }
  void IntelUnlock(std::uint32_t offset) {
    Write(offset, 0x60);
    Write(offset, 0xD0);
  }
  // Program or erase in the chip's own command set (Intel: the block unlocked first).
  void Program(std::uint32_t offset, std::uint32_t data) {
    if (IsIntel(std::string(chip_.Name()))) {
      IntelUnlock(offset);
      IntelProgram(offset, data);
    } else {
      AmdProgram(offset, data);
    }
  }
  void Erase(std::uint32_t offset) {
    if (IsIntel(std::string(chip_.Name()))) {
      IntelUnlock(offset);
      IntelErase(offset);
    } else {
      AmdErase(offset);
    }
  }
  // Read mode again, with the command the handler uses for the chip's family.
  void ReadArray() { Write(0, IsIntel(std::string(chip_.Name())) ? 0xFF : 0xF0); }

  // Query data at a word offset: the low byte of a word in x16 mode, the byte at twice the
  // word offset in byte mode.
  std::uint8_t Query(std::uint32_t word, std::uint32_t base = 0) {
    return chip_.Read(base + 2 * word, 1, now_);
  }
  std::uint16_t Query16(std::uint32_t word) {
    return static_cast<std::uint16_t>(Query(word) | Query(word + 1) << 8);
  }

  void WaitUntilReady() {
    if (chip_.BusyUntil() > now_) now_ = chip_.BusyUntil();
  }
  // How long the operation just started runs.
  std::uint64_t BusyFor() const { return chip_.BusyUntil() - now_; }

  std::uint64_t now_ = kStartNs;

 private:
  FlashChip& chip_;
};

std::uint32_t CellAt(const FlashChip& chip, std::uint32_t offset) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < chip.BusBytes(); ++i) value |= chip.Array()[offset + i] << (8 * i);
  return value;
}

void SetCell(FlashChip& chip, std::uint32_t offset, std::uint32_t value) {
  for (unsigned i = 0; i < chip.BusBytes(); ++i) {
    chip.Array()[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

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
  EXPECT_EQ(FlashChip::Make("amd16-top-4m", FlashTimingPreset::kFast), nullptr);
  EXPECT_EQ(FlashChip::Make("", FlashTimingPreset::kTypical), nullptr);
}

// --- What each model says it is ---

struct Region {
  std::uint32_t block_bytes;
  std::uint32_t count;
};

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

const std::vector<Region> k2MbSmallFirst{{0x4000, 1}, {0x2000, 2}, {0x8000, 1}, {0x10000, 31}};
const std::vector<Region> k2MbTop{{0x10000, 31}, {0x8000, 1}, {0x2000, 2}, {0x4000, 1}};
const std::vector<Region> k1MbSmallFirst{{0x4000, 1}, {0x2000, 2}, {0x8000, 1}, {0x10000, 15}};
const std::vector<Region> k1MbTop{{0x10000, 15}, {0x8000, 1}, {0x2000, 2}, {0x4000, 1}};
const std::vector<Region> kIntelTop{{0x10000, 31}, {0x2000, 8}};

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
};

class ChipIdentity : public testing::TestWithParam<IdentityCase> {};

TEST_P(ChipIdentity, AnswersTheCfiQueryWithItsGeometryAnywhereInTheChip) {
  const IdentityCase& c = GetParam();
  std::unique_ptr<FlashChip> chip = Made(c.model);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->Size(), c.size);
  EXPECT_EQ(chip->BusBytes(), c.bus_bytes);
  Bus bus(*chip);
  bus.Write(kQueryAddress, 0x98);
  if (c.command_set == 0) {
    EXPECT_TRUE(chip->InReadArray()) << "a chip without CFI ignores the query";
    EXPECT_EQ(bus.Query(0x10), 0xFF);
    return;
  }
  EXPECT_FALSE(chip->InReadArray());
  // The chip decodes only the low address bits in query mode.
  for (std::uint32_t base : {0u, c.size / 2, c.size - 0x200}) {
    EXPECT_EQ(bus.Query(0x10, base), 'Q') << base;
    EXPECT_EQ(bus.Query(0x11, base), 'R') << base;
    EXPECT_EQ(bus.Query(0x12, base), 'Y') << base;
  }
  if (c.bus_bytes == 2) {
    EXPECT_EQ(bus.Read(2 * 0x10), 'Q') << "query data on DQ0-DQ7 only";
    EXPECT_EQ(chip->Read(2 * 0x10, 4, bus.now_), 'Q' | 'R' << 16) << "two cycles";
  } else {
    EXPECT_EQ(chip->Read(2 * 0x10 + 1, 1, bus.now_), 0) << "the word's high byte";
  }
  EXPECT_EQ(bus.Query16(0x13), c.command_set);
  EXPECT_EQ(std::uint32_t{1} << bus.Query(0x27), c.size);
  EXPECT_EQ(bus.Query16(0x28), c.interface_code);
  ASSERT_EQ(bus.Query(0x2C), c.cfi_regions.size());
  for (std::uint32_t i = 0; i < c.cfi_regions.size(); ++i) {
    EXPECT_EQ(bus.Query16(0x2D + 4 * i) + 1u, c.cfi_regions[i].count) << "region " << i;
    EXPECT_EQ(bus.Query16(0x2F + 4 * i) * 256u, c.cfi_regions[i].block_bytes) << "region " << i;
  }
  const std::uint16_t vendor = bus.Query16(0x15);
  EXPECT_GT(vendor, 0x2C + 4 * c.cfi_regions.size());
  EXPECT_EQ(bus.Query(vendor), 'P');
  EXPECT_EQ(bus.Query(vendor + 1), 'R');
  EXPECT_EQ(bus.Query(vendor + 2), 'I');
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
  starts.push_back(at);
  EXPECT_EQ(chip->BlockStarts(), starts);
  EXPECT_EQ(at, c.size);
}

TEST_P(ChipIdentity, GivesItsMakerAndDeviceInAutoselectAnywhereInTheChip) {
  const IdentityCase& c = GetParam();
  std::unique_ptr<FlashChip> chip = Made(c.model);
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  if (IsIntel(c.model)) {
    bus.Write(0x1234, 0x90);
  } else {
    bus.AmdCommand(0x90);
  }
  EXPECT_FALSE(chip->InReadArray());
  const std::uint32_t device = c.bus_bytes == 1 ? c.device & 0xFF : c.device;
  for (std::uint32_t base : {0u, c.size / 2 + 0x200}) {
    EXPECT_EQ(bus.Read(base), c.maker) << base;
    EXPECT_EQ(bus.Read(base + 2), device) << base;
  }
  if (c.bus_bytes == 2) {
    EXPECT_EQ(chip->Read(0, 4, bus.now_), c.maker | std::uint32_t{c.device} << 16);
  }
  bus.ReadArray();
  EXPECT_TRUE(chip->InReadArray());
  EXPECT_EQ(bus.Read(0), c.bus_bytes == 1 ? 0xFFu : 0xFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Models, ChipIdentity, testing::ValuesIn(kIdentities),
                         [](const auto& info) { return CaseName(info.param.model); });

// --- The AMD unlock cycles ---

struct Cycle {
  std::uint32_t offset;
  std::uint16_t data;
};

struct UnlockCase {
  const char* name;
  std::vector<Cycle> cycles;  // on the x16 chip, ending with the program cycle at kTarget
  bool programs;
};

constexpr std::uint32_t kTarget = 0x1000;
constexpr std::uint16_t kTargetData = 0x1234;

const UnlockCase kUnlockCases[] = {
    {"Right", {{0xAAA, 0xAA}, {0x554, 0x55}, {0xAAA, 0xA0}, {kTarget, kTargetData}}, true},
    // Only A0-A10 and DQ0-DQ7 take part in a command cycle.
    {"AddressesAboveA10Ignored",
     {{0x1AAA, 0xAA}, {0x3554, 0x55}, {0x10AAA, 0xA0}, {kTarget, kTargetData}},
     true},
    {"HighDataByteIgnored",
     {{0xAAA, 0x12AA}, {0x554, 0x3455}, {0xAAA, 0x56A0}, {kTarget, kTargetData}},
     true},
    {"WrongFirstAddress",
     {{0xAAC, 0xAA}, {0x554, 0x55}, {0xAAA, 0xA0}, {kTarget, kTargetData}},
     false},
    {"WrongFirstData",
     {{0xAAA, 0xAB}, {0x554, 0x55}, {0xAAA, 0xA0}, {kTarget, kTargetData}},
     false},
    {"WrongSecondAddress",
     {{0xAAA, 0xAA}, {0x556, 0x55}, {0xAAA, 0xA0}, {kTarget, kTargetData}},
     false},
    {"WrongSecondData",
     {{0xAAA, 0xAA}, {0x554, 0x54}, {0xAAA, 0xA0}, {kTarget, kTargetData}},
     false},
    {"CommandAtWrongAddress",
     {{0xAAA, 0xAA}, {0x554, 0x55}, {0xAAC, 0xA0}, {kTarget, kTargetData}},
     false},
    {"UnknownCommand",
     {{0xAAA, 0xAA}, {0x554, 0x55}, {0xAAA, 0xA1}, {kTarget, kTargetData}},
     false},
    // A wrong cycle forgets the cycles before it: the next full sequence starts afresh.
    {"AfreshAfterAWrongCycle",
     {{0xAAA, 0xAA},
      {0x554, 0x56},
      {0xAAA, 0xAA},
      {0x554, 0x55},
      {0xAAA, 0xA0},
      {kTarget, kTargetData}},
     true},
    {"ResetInTheMiddle",
     {{0xAAA, 0xAA}, {0x554, 0x55}, {0x0, 0xF0}, {0xAAA, 0xA0}, {kTarget, kTargetData}},
     false},
};

class UnlockCycles : public testing::TestWithParam<UnlockCase> {};

TEST_P(UnlockCycles, ProgramOnlyAfterTheRightSequenceAndAWrongCycleGivesReadMode) {
  std::unique_ptr<FlashChip> chip = Made("amd16-top-2m");
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  for (const Cycle& cycle : GetParam().cycles) bus.Write(cycle.offset, cycle.data);
  bus.WaitUntilReady();
  EXPECT_EQ(bus.Read(kTarget), GetParam().programs ? kTargetData : 0xFFFFu);
  EXPECT_TRUE(chip->InReadArray());
  EXPECT_EQ(CellAt(*chip, kTarget), GetParam().programs ? kTargetData : 0xFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Sequences, UnlockCycles, testing::ValuesIn(kUnlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct EraseSequenceCase {
  const char* name;
  std::vector<Cycle> cycles;  // ending with the erase cycle at kTarget
  bool erases;
};

const EraseSequenceCase kEraseSequences[] = {
    {"Right",
     {{0xAAA, 0xAA}, {0x554, 0x55}, {0xAAA, 0x80}, {0xAAA, 0xAA}, {0x554, 0x55}, {kTarget, 0x30}},
     true},
    {"WrongSecondUnlock",
     {{0xAAA, 0xAA}, {0x554, 0x55}, {0xAAA, 0x80}, {0xAAA, 0xAA}, {0x556, 0x55}, {kTarget, 0x30}},
     false},
    {"MissingSecondUnlock", {{0xAAA, 0xAA}, {0x554, 0x55}, {0xAAA, 0x80}, {kTarget, 0x30}}, false},
    {"WrongConfirm",
     {{0xAAA, 0xAA}, {0x554, 0x55}, {0xAAA, 0x80}, {0xAAA, 0xAA}, {0x554, 0x55}, {kTarget, 0x31}},
     false},
};

class EraseCycles : public testing::TestWithParam<EraseSequenceCase> {};

TEST_P(EraseCycles, EraseOnlyAfterTheRightSequence) {
  std::unique_ptr<FlashChip> chip = Made("amd16-top-2m");
  ASSERT_NE(chip, nullptr);
  std::fill(chip->Array().begin(), chip->Array().end(), 0x00);
  Bus bus(*chip);
  for (const Cycle& cycle : GetParam().cycles) bus.Write(cycle.offset, cycle.data);
  bus.WaitUntilReady();
  EXPECT_EQ(bus.Read(kTarget), GetParam().erases ? 0xFFFFu : 0x0000u);
  EXPECT_TRUE(chip->InReadArray());
}

INSTANTIATE_TEST_SUITE_P(Sequences, EraseCycles, testing::ValuesIn(kEraseSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AmdModes, AStrayWriteLeavesAutoselectAndQueryForReadMode) {
  std::unique_ptr<FlashChip> chip = Made("amd16-top-2m");
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  bus.AmdCommand(0x90);
  EXPECT_EQ(bus.Read(0), 0x0001u);
  bus.Write(0x40000, 0x1234);
  EXPECT_TRUE(chip->InReadArray());
  EXPECT_EQ(bus.Read(0), 0xFFFFu);

  bus.Write(kQueryAddress, 0x98);
  EXPECT_EQ(bus.Query(0x10), 'Q');
  bus.Write(kQueryAddress, 0x99);
  EXPECT_TRUE(chip->InReadArray());

  // The three-cycle reset leaves autoselect too.
  bus.AmdCommand(0x90);
  bus.AmdCommand(0xF0);
  EXPECT_TRUE(chip->InReadArray());
}

// --- Programming only clears bits ---

struct ProgramCase {
  const char* model;
  std::uint32_t old_cell;
  std::uint32_t data;
  std::uint32_t result;
  bool fails;  // a bit asked to go from 0 to 1
};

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
};

class ProgramOnlyClearsBits : public testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramOnlyClearsBits, NewCellIsOldAndDataAndAZeroToOneFailsUntilReset) {
  const ProgramCase& c = GetParam();
  std::unique_ptr<FlashChip> chip = Made(c.model);
  ASSERT_NE(chip, nullptr);
  constexpr std::uint32_t kAt = 0x20000;
  SetCell(*chip, kAt, c.old_cell);
  Bus bus(*chip);
  bus.Program(kAt, c.data);
  ASSERT_GT(chip->BusyUntil(), bus.now_);
  bus.WaitUntilReady();
  EXPECT_EQ(CellAt(*chip, kAt), c.result);
  const bool intel = IsIntel(c.model);
  if (!c.fails) {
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
      EXPECT_EQ(status & kDq7, ~c.data & kDq7) << read;
    }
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
                           return CaseName(info.param.model) + "_" + std::to_string(info.index);
                         });

// --- Status while busy ---

class AmdStatus : public testing::TestWithParam<const char*> {};

TEST_P(AmdStatus, ProgramShowsTheComplementOnDq7AndTogglesDq6UntilDone) {
  std::unique_ptr<FlashChip> chip = Made(GetParam());
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  constexpr std::uint32_t kAt = 0x44442;
  bus.AmdProgram(kAt, 0x5A);  // DQ7 of the data is 0
  EXPECT_FALSE(chip->InReadArray());
  const std::uint64_t done = chip->BusyUntil();
  ASSERT_GT(done, bus.now_);
  std::uint8_t last = bus.Status(kAt);
  for (bus.now_ = kStartNs; bus.now_ < done; bus.now_ += (done - kStartNs) / 4 + 1) {
    const std::uint8_t status = bus.Status(kAt);
    EXPECT_EQ(status & kDq7, kDq7);
    EXPECT_EQ(status & kDq5, 0);
    EXPECT_NE(status & kDq6, last & kDq6) << "DQ6 toggles on every read";
    last = status;
  }
  bus.now_ = done - 1;
  EXPECT_EQ(bus.Status(kAt) & kDq7, kDq7) << "one nanosecond early";
  bus.now_ = done;
  EXPECT_EQ(bus.Read(kAt), 0x5Au);
  EXPECT_TRUE(chip->InReadArray());
  EXPECT_EQ(chip->BusyUntil(), 0u);
}

TEST_P(AmdStatus, EraseReadsDq7LowAndTogglesDq2OnlyInTheBlockUntilDone) {
  std::unique_ptr<FlashChip> chip = Made(GetParam());
  ASSERT_NE(chip, nullptr);
  std::fill(chip->Array().begin(), chip->Array().end(), 0x00);
  Bus bus(*chip);
  constexpr std::uint32_t kBlock = 0x50000;
  constexpr std::uint32_t kOtherBlock = 0x70000;
  bus.AmdErase(kBlock + 0x1234);
  // Reads alternate between the erasing block and another one.
  std::uint8_t last = bus.Status(kOtherBlock);
  std::uint8_t last_inside = bus.Status(kBlock);
  last = last_inside;
  for (int read = 0; read < 4; ++read) {
    const std::uint8_t outside = bus.Status(kOtherBlock);
    const std::uint8_t inside = bus.Status(kBlock + 2);
    EXPECT_EQ(inside & kDq7, 0);
    EXPECT_EQ(outside & kDq7, 0);
    EXPECT_NE(outside & kDq6, last & kDq6) << "DQ6 toggles on every read";
    EXPECT_NE(inside & kDq6, outside & kDq6);
    EXPECT_NE(inside & kDq2, last_inside & kDq2) << "DQ2 toggles in the erasing block";
    EXPECT_EQ(outside & kDq2, 0) << "and not outside it";
    last = inside;
    last_inside = inside;
  }
  bus.WaitUntilReady();
  EXPECT_EQ(bus.Read(kBlock), chip->BusBytes() == 1 ? 0xFFu : 0xFFFFu);
  EXPECT_EQ(bus.Read(kOtherBlock), 0x00u);
  EXPECT_TRUE(chip->InReadArray());
}

TEST_P(AmdStatus, ChipEraseClearsEveryBlockInTheTimeOfAllTogether) {
  std::unique_ptr<FlashChip> chip = Made(GetParam());
  ASSERT_NE(chip, nullptr);
  std::fill(chip->Array().begin(), chip->Array().end(), 0x00);
  Bus bus(*chip);
  bus.AmdErase(0x10000);
  const std::uint64_t block = bus.BusyFor();
  bus.WaitUntilReady();
  bus.AmdCommand(0x80);
  bus.AmdCommand(0x10);
  EXPECT_GE(bus.BusyFor(), block * (chip->Size() / 0x10000));
  bus.WaitUntilReady();
  EXPECT_TRUE(std::all_of(chip->Array().begin(), chip->Array().end(),
                          [](std::uint8_t b) { return b == 0xFF; }));
}

TEST_P(AmdStatus, IgnoresCommandsWhileBusy) {
  std::unique_ptr<FlashChip> chip = Made(GetParam());
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  bus.AmdProgram(0x100, 0x00);
  const std::uint64_t done = chip->BusyUntil();
  bus.Write(0, 0xF0);
  bus.AmdProgram(0x200, 0x00);
  EXPECT_EQ(chip->BusyUntil(), done);
  bus.WaitUntilReady();
  EXPECT_EQ(CellAt(*chip, 0x100), 0u);
  EXPECT_NE(CellAt(*chip, 0x200), 0u);
}

INSTANTIATE_TEST_SUITE_P(Models, AmdStatus,
                         testing::Values("amd16-top-2m", "amd16-bottom-1m", "amd8-2m", "nocfi-1m"),
                         [](const auto& info) { return CaseName(info.param); });

TEST(IntelStatus, ReadsTheStatusRegisterFromTheCommandUntilReadArray) {
  std::unique_ptr<FlashChip> chip = Made("intel16-2m");
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  constexpr std::uint32_t kAt = 0x100000;
  bus.IntelUnlock(kAt);
  bus.IntelProgram(kAt, 0x0123);
  const std::uint64_t done = chip->BusyUntil();
  ASSERT_GT(done, bus.now_);
  EXPECT_EQ(bus.Status(kAt) & kSr7, 0);
  EXPECT_EQ(bus.Status(0x1FFFFE) & kSr7, 0) << "at any address";
  bus.now_ = done - 1;
  EXPECT_EQ(bus.Status(kAt), 0);
  bus.now_ = done;
  for (int read = 0; read < 3; ++read) EXPECT_EQ(bus.Read(kAt), kSr7) << read;
  EXPECT_FALSE(chip->InReadArray());
  bus.Write(kAt, 0xFF);
  EXPECT_EQ(bus.Read(kAt), 0x0123u);
  bus.Write(0, 0x70);
  EXPECT_EQ(bus.Read(kAt), kSr7);

  bus.IntelErase(kAt);
  ASSERT_GT(chip->BusyUntil(), bus.now_);
  EXPECT_EQ(bus.Status(kAt) & kSr7, 0);
  bus.WaitUntilReady();
  EXPECT_EQ(bus.Read(kAt), kSr7);
  bus.Write(0, 0xFF);
  EXPECT_EQ(bus.Read(kAt), 0xFFFFu);
}

// --- Erase of one block ---

class BlockErase : public testing::TestWithParam<IdentityCase> {};

TEST_P(BlockErase, EachBlockErasesAloneAndSmallBlocksSooner) {
  std::unique_ptr<FlashChip> chip = Made(GetParam().model);
  ASSERT_NE(chip, nullptr);
  const std::vector<std::uint32_t> starts = chip->BlockStarts();
  std::vector<std::uint8_t>& cells = chip->Array();
  Bus bus(*chip);
  const auto all = [&](std::uint32_t begin, std::uint32_t end, std::uint8_t value) {
    return std::all_of(cells.begin() + begin, cells.begin() + end,
                       [value](std::uint8_t b) { return b == value; });
  };
  std::map<std::uint32_t, std::uint64_t> time_by_size;
  for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
    std::fill(cells.begin(), cells.end(), 0x00);
    // Any address in the block names it.
    const std::uint32_t bytes = starts[b + 1] - starts[b];
    bus.Erase(starts[b] + bytes / 2);
    time_by_size[bytes] = bus.BusyFor();
    bus.WaitUntilReady();
    bus.ReadArray();
    EXPECT_TRUE(all(starts[b], starts[b + 1], 0xFF)) << "block at " << starts[b];
    EXPECT_TRUE(all(0, starts[b], 0x00)) << "below the block at " << starts[b];
    EXPECT_TRUE(all(starts[b + 1], chip->Size(), 0x00)) << "above the block at " << starts[b];
  }
  std::uint64_t smaller = 0;
  for (const auto& [bytes, took] : time_by_size) {
    EXPECT_GT(took, smaller) << bytes << " bytes";
    smaller = took;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, BlockErase, testing::ValuesIn(kIdentities),
                         [](const auto& info) { return CaseName(info.param.model); });

// --- The Intel locks and status register ---

class IntelLocks : public testing::Test {
 protected:
  static constexpr std::uint32_t kMain = 0x40000;   // a 64 KB block
  static constexpr std::uint32_t kBoot = 0x1FC000;  // an 8 KB one at the top
  std::unique_ptr<FlashChip> chip_ = Made("intel16-2m");
  Bus bus_{*chip_};

  // The identifier's lock status word at the block's base + 2.
  std::uint32_t LockStatus(std::uint32_t block) {
    bus_.Write(block, 0x90);
    const std::uint32_t status = bus_.Read(block + 4);
    bus_.Write(block, 0xFF);
    return status;
  }
};

TEST_F(IntelLocks, EveryBlockIsLockedAtPowerUpAndRefusesAtOnce) {
  for (std::uint32_t start : chip_->BlockStarts()) {
    if (start < chip_->Size()) {
      EXPECT_EQ(LockStatus(start), 0x0001u) << start;
    }
  }
  bus_.IntelProgram(kMain, 0x0000);
  EXPECT_EQ(chip_->BusyUntil(), 0u) << "refused without running";
  EXPECT_EQ(bus_.Status(), kSr7 | kSr4 | kSr1);
  bus_.Write(0, 0x50);
  bus_.IntelErase(kBoot);
  EXPECT_EQ(bus_.Status(), kSr7 | kSr5 | kSr1);
  bus_.Write(0, 0x50);
  EXPECT_EQ(bus_.Status(), kSr7);
  bus_.ReadArray();
  EXPECT_EQ(bus_.Read(kMain), 0xFFFFu);
}

TEST_F(IntelLocks, UnlockThenProgramAndLockAgain) {
  bus_.IntelUnlock(kMain + 0x100);
  EXPECT_EQ(LockStatus(kMain), 0u);
  EXPECT_EQ(LockStatus(kMain + 0x10000), 1u) << "only the block named";
  bus_.IntelProgram(kMain, 0x1357);
  bus_.WaitUntilReady();
  EXPECT_EQ(bus_.Status(), kSr7);
  bus_.ReadArray();
  EXPECT_EQ(bus_.Read(kMain), 0x1357u);

  bus_.Write(kMain, 0x60);
  bus_.Write(kMain, 0x01);
  EXPECT_EQ(LockStatus(kMain), 1u);
  bus_.IntelProgram(kMain + 2, 0x0000);
  EXPECT_EQ(bus_.Status(), kSr7 | kSr4 | kSr1);
}

TEST_F(IntelLocks, LockDownHoldsUntilPowerOnWhichLocksEverythingAgain) {
  bus_.IntelUnlock(kBoot);
  bus_.IntelUnlock(kMain);
  bus_.Write(kBoot, 0x60);
  bus_.Write(kBoot, 0x2F);
  EXPECT_EQ(LockStatus(kBoot), 3u);
  bus_.IntelUnlock(kBoot);
  EXPECT_EQ(LockStatus(kBoot), 3u) << "a locked-down block stays locked";
  chip_->PowerOn();
  EXPECT_EQ(LockStatus(kMain), 1u);
  EXPECT_EQ(LockStatus(kBoot), 1u);
  bus_.IntelUnlock(kBoot);
  EXPECT_EQ(LockStatus(kBoot), 0u);
}

TEST_F(IntelLocks, ErrorBitsStayThroughLaterCommandsUntilClearStatus) {
  bus_.IntelProgram(kMain, 0x0000);  // locked: SR.1 and SR.4
  bus_.IntelUnlock(kMain);
  bus_.IntelProgram(kMain, 0x0000);
  bus_.WaitUntilReady();
  EXPECT_EQ(bus_.Status(), kSr7 | kSr4 | kSr1) << "the good program leaves them";
  bus_.ReadArray();
  EXPECT_EQ(bus_.Read(kMain), 0u);
  bus_.Write(0, 0x70);
  EXPECT_EQ(bus_.Status(), kSr7 | kSr4 | kSr1);
  bus_.Write(0, 0x50);
  EXPECT_EQ(bus_.Status(), kSr7);
}

TEST_F(IntelLocks, AnEraseNotConfirmedIsACommandSequenceError) {
  bus_.IntelUnlock(kMain);
  std::fill(chip_->Array().begin(), chip_->Array().end(), 0x00);
  bus_.Write(kMain, 0x20);
  bus_.Write(kMain, 0xFF);
  EXPECT_EQ(bus_.Status(), kSr7 | kSr5 | kSr4);
  EXPECT_EQ(CellAt(*chip_, kMain), 0u);
}

// --- Faults ---

enum class Stuck { kCell, kBlock };

struct FaultCase {
  const char* model;
  Stuck stuck;
  std::uint8_t failure;  // the bit that reports it: DQ5, SR.4 or SR.5
};

const FaultCase kFaults[] = {
    {"amd16-top-2m", Stuck::kCell, kDq5}, {"amd16-top-2m", Stuck::kBlock, kDq5},
    {"amd8-2m", Stuck::kCell, kDq5},      {"nocfi-1m", Stuck::kBlock, kDq5},
    {"intel16-2m", Stuck::kCell, kSr4},   {"intel16-2m", Stuck::kBlock, kSr5},
};

class StuckFaults : public testing::TestWithParam<FaultCase> {};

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
    chip->SetStuckCell(kAt + chip->BusBytes() - 1);  // any byte of the word names it
    bus.Program(kNeighbour, 0x0000);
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
  std::uint32_t narrow;  // writes counted, the unlock cycles included
};

const NarrowCase kNarrow[] = {
    // The lane the CPU does not drive reads 0x00 and programs its zeros too.
    {"X16LowLane", "amd16-top-2m", 0x3000, 0x5A, 0x005A, 4},
    {"X16HighLane", "amd16-top-2m", 0x3001, 0x5A, 0x5A00, 4},
    {"X16Intel", "intel16-2m", 0x3001, 0x5A, 0x5A00, 4},
    {"X8", "amd8-2m", 0x3001, 0x5A, 0x5A, 0},
};

class NarrowWrites : public testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowWrites, AreCountedAndTheOtherLaneIsTakenAsZero) {
  const NarrowCase& c = GetParam();
  std::unique_ptr<FlashChip> chip = Made(c.model);
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  const auto byte = [&](std::uint32_t offset, std::uint8_t value) {
    chip->Write(offset, 1, value, bus.now_);
  };
  if (IsIntel(c.model)) {
    // Commands only work on the lane of DQ0-DQ7, at an even offset.
    byte(c.offset & ~1u, 0x60);
    byte(c.offset & ~1u, 0xD0);
    byte(c.offset & ~1u, 0x40);
  } else {
    // On x16 the command bytes land on DQ0-DQ7 at even offsets, so the commands still work.
    byte(kFirstUnlock, 0xAA);
    byte(bus.SecondUnlock(), 0x55);
    byte(kFirstUnlock, 0xA0);
  }
  byte(c.offset, c.byte);
  bus.WaitUntilReady();
  bus.ReadArray();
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
  EXPECT_EQ(chip->Read(0x4000, 4, bus.now_), 0xFFFF3344u);
  EXPECT_EQ(chip->WrongWidthWrites(), 0u);
}

// --- Timing and the CFI's times ---

struct TimingCase {
  const char* model;
  FlashTimingPreset preset;
};

class CfiTimes : public testing::TestWithParam<TimingCase> {};

TEST_P(CfiTimes, CoverWhatTheChipTakesAndItsTimeLimits) {
  const TimingCase& c = GetParam();
  constexpr std::uint64_t kUs = 1000;
  constexpr std::uint64_t kMs = 1000 * kUs;
  std::unique_ptr<FlashChip> chip = Made(c.model, c.preset);
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  bus.Write(kQueryAddress, 0x98);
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
    EXPECT_GE(chip_erase, 10'000 * kMs * chip->Size() / 0x200000);
    EXPECT_LE(chip_erase, 60'000 * kMs * chip->Size() / 0x200000);
  } else {
    EXPECT_LT(erase, 1 * kMs) << "microseconds everywhere";
  }
  if (!IsIntel(c.model)) {
    bus.AmdCommand(0x80);
    bus.AmdCommand(0x10);
    EXPECT_LE(bus.BusyFor(), chip_max) << "one block stuck";
  }
}

const TimingCase kTimings[] = {
    {"amd16-top-2m", FlashTimingPreset::kFast},    {"amd16-top-2m", FlashTimingPreset::kTypical},
    {"amd16-bottom-1m", FlashTimingPreset::kFast}, {"amd16-top-1m", FlashTimingPreset::kTypical},
    {"amd8-2m", FlashTimingPreset::kTypical},      {"intel16-2m", FlashTimingPreset::kFast},
    {"intel16-2m", FlashTimingPreset::kTypical},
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
       bus.IntelUnlock(0x1FE000);
       bus.IntelProgram(0x100000, 0x0000);  // locked: the error bits
       bus.IntelErase(0x1FE000);
     }},
    {"IntelProgramPending", "intel16-2m", [](Bus& bus) { bus.Write(0x10, 0x40); }},
};

class SavedState : public testing::TestWithParam<StateCase> {};

TEST_P(SavedState, LoadsIntoAFreshChipThatThenBehavesTheSame) {
  const StateCase& c = GetParam();
  std::unique_ptr<FlashChip> original = Made(c.model);
  ASSERT_NE(original, nullptr);
  for (std::size_t i = 0; i < original->Array().size(); i += 3) original->Array()[i] = 0x00;
  Bus bus(*original);
  c.prepare(bus);
  sim::StateWriter out;
  original->Save(out);

  std::unique_ptr<FlashChip> copy = Made(c.model);
  sim::StateReader in(out.Result());
  copy->Load(in);
  ASSERT_FALSE(in.Failed()) << in.Why();
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(copy->Array(), original->Array());
  EXPECT_EQ(copy->BusyUntil(), original->BusyUntil());
  EXPECT_EQ(copy->InReadArray(), original->InReadArray());

  // The same cycles from here give the same answers, status toggles and end included.
  Bus copy_bus(*copy);
  copy_bus.now_ = bus.now_;
  const std::vector<std::uint32_t> probes{0x1F0000, 0x1001, 0x2000, 0x20, 0x1FE004, 0x10};
  const auto answers = [&](Bus& b, FlashChip& chip) {
    std::vector<std::uint32_t> seen;
    for (std::uint32_t offset : probes) seen.push_back(b.Read(offset % chip.Size()));
    b.Write(0x10, 0x5555);  // a program's data for a pending command, a stray cycle otherwise
    b.now_ += 300'000;
    for (std::uint32_t offset : probes) seen.push_back(b.Read(offset % chip.Size()));
    return seen;
  };
  EXPECT_EQ(answers(copy_bus, *copy), answers(bus, *original));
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
  cut.resize(cut.size() - 3);
  const std::vector<std::uint8_t>* const refused[] = {&small.Result(), &other_family.Result(),
                                                      &cut};

  for (const std::vector<std::uint8_t>* bytes : refused) {
    std::unique_ptr<FlashChip> chip = Made("amd16-top-2m");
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

TEST_P(AnyTraffic, LeavesTheCellsInPlaceAndTheWayBackToReadModeWorks) {
  constexpr unsigned kSeed = 20270105;
  std::mt19937 random(kSeed);
  std::unique_ptr<FlashChip> chip = Made(GetParam().model);
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  const auto any_offset = [&] { return static_cast<std::uint32_t>(random()); };
  const auto any_command = [&] { return kCommandBytes[random() % sizeof kCommandBytes]; };
  for (int round = 0; round < 200; ++round) {
    for (int access = 0; access < 50; ++access) {
      const unsigned width = 1u << (random() % 3);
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
      bus.now_ += random() % 3000;
    }
    ASSERT_EQ(chip->Array().size(), chip->Size());
    // What the handler does after every command: wait, then the resets of both families.
    for (std::uint32_t reset : {0xF0u, 0xF0u, 0x50u, 0xFFu, 0xFFu}) {
      bus.WaitUntilReady();
      bus.Write(0, reset);
    }
    bus.WaitUntilReady();
    const std::uint32_t at = static_cast<std::uint32_t>(random()) % chip->Size() & ~3u;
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
