// The AMD/JEDEC state machine: the unlock cycles and what a wrong one does, the modes a stray
// write leaves, and the status bits while an embedded algorithm runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/sim/flash_bus.h"

namespace sim_test {
namespace {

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
                         testing::Values("amd16-top-2m", "amd16-bottom-1m", "amd8-2m", "nocfi-1m",
                                         "amd8only-1m"),
                         [](const auto& info) { return CaseName(info.param); });

// --- Unlock bypass ---

TEST(UnlockBypass, ProgramsWithTwoCyclesAWordUntilNinetyZero) {
  std::unique_ptr<FlashChip> chip = Made("amd16-top-2m");
  ASSERT_NE(chip, nullptr);
  Bus bus(*chip);
  bus.AmdCommand(0x20);
  EXPECT_TRUE(chip->InReadArray()) << "reads give the array in the bypass";
  for (std::uint32_t at : {0x100u, 0x102u}) {
    bus.Write(0x5000, 0xA0);  // at any address
    bus.Write(at, at);
    bus.WaitUntilReady();
    EXPECT_EQ(bus.Read(at), at);
  }
  // F0 and the unlock cycles are no bypass commands: A0 alone still programs after them.
  bus.Write(0, 0xF0);
  bus.AmdCommand(0x90);
  bus.Write(0x104, 0x0104);
  bus.WaitUntilReady();
  EXPECT_EQ(bus.Read(0x104), 0xFFFFu) << "A0 came only as a stray data cycle";
  bus.Write(0, 0xA0);
  bus.Write(0x104, 0x0104);
  bus.WaitUntilReady();
  EXPECT_EQ(bus.Read(0x104), 0x0104u);

  bus.Write(0, 0x90);
  bus.Write(0, 0x00);
  bus.Write(0, 0xA0);
  bus.Write(0x106, 0x0000);
  bus.WaitUntilReady();
  EXPECT_EQ(bus.Read(0x106), 0xFFFFu) << "the bypass is over";
  bus.AmdCommand(0x90);
  EXPECT_EQ(bus.Read(0), 0x0001u) << "and the unlock cycles work again";
}

TEST(UnlockBypass, AFailedProgramInTheBypassResetsBackIntoIt) {
  std::unique_ptr<FlashChip> chip = Made("amd8-2m");
  ASSERT_NE(chip, nullptr);
  chip->Array()[0x10] = 0x00;
  Bus bus(*chip);
  bus.AmdCommand(0x20);
  bus.Write(0, 0xA0);
  bus.Write(0x10, 0xFF);
  bus.WaitUntilReady();
  EXPECT_TRUE(bus.Status(0x10) & kDq5);
  bus.Write(0, 0xF0);
  EXPECT_TRUE(chip->InReadArray());
  bus.Write(0, 0xA0);
  bus.Write(0x11, 0x5A);
  bus.WaitUntilReady();
  EXPECT_EQ(bus.Read(0x11), 0x5Au);
}

}  // namespace
}  // namespace sim_test
