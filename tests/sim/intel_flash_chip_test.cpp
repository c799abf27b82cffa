// The Intel/Sharp state machine: the status register from the command until read array, the
// blocks locked at power-up, lock-down, and error bits kept until clear status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "tests/sim/flash_bus.h"

namespace sim_test {
namespace {

// The mode outlives the operation: the chip answers with status during the program, after it ends
// and on repeated reads, until 0xFF returns it to the array.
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
  // One tick before the end the whole register is 0, so the ready bit must flip exactly at
  // BusyUntil and not earlier.
  bus.now_ = done - 1;
  EXPECT_EQ(bus.Status(kAt), 0);
  bus.now_ = done;
  for (int read = 0; read < 3; ++read) EXPECT_EQ(bus.Read(kAt), kSr7) << read;
  EXPECT_FALSE(chip->InReadArray());
  bus.Write(kAt, 0xFF);
  EXPECT_EQ(bus.Read(kAt), 0x0123u);
  // 0x70 brings the status back with no operation started, and the address it is written to does
  // not matter.
  bus.Write(0, 0x70);
  EXPECT_EQ(bus.Read(kAt), kSr7);

  // The block is still unlocked from the start of the test, so this erase is accepted and really
  // runs.
  bus.IntelErase(kAt);
  ASSERT_GT(chip->BusyUntil(), bus.now_);
  EXPECT_EQ(bus.Status(kAt) & kSr7, 0);
  bus.WaitUntilReady();
  EXPECT_EQ(bus.Read(kAt), kSr7);
  bus.Write(0, 0xFF);
  EXPECT_EQ(bus.Read(kAt), 0xFFFFu);
}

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
    // Word 2 is byte offset 4, since the bus takes byte addresses.
    const std::uint32_t status = bus_.Read(block + 4);
    // Leaves the chip in read array, so a test that wants the status register next has to issue a
    // command first.
    bus_.Write(block, 0xFF);
    return status;
  }
};

TEST_F(IntelLocks, EveryBlockIsLockedAtPowerUpAndRefusesAtOnce) {
  for (std::uint32_t start : chip_->BlockStarts()) {
    // Skips an entry at or past the chip's size, which names no block that could be read.
    if (start < chip_->Size()) {
      EXPECT_EQ(LockStatus(start), 0x0001u) << start;
    }
  }
  bus_.IntelProgram(kMain, 0x0000);
  EXPECT_EQ(chip_->BusyUntil(), 0u) << "refused without running";
  EXPECT_EQ(bus_.Status(), kSr7 | kSr4 | kSr1);
  // Without this clear, SR.4 from the refused program would still be set beside SR.5 below.
  bus_.Write(0, 0x50);
  bus_.IntelErase(kBoot);
  EXPECT_EQ(bus_.Status(), kSr7 | kSr5 | kSr1);
  bus_.Write(0, 0x50);
  EXPECT_EQ(bus_.Status(), kSr7);
  bus_.ReadArray();
  EXPECT_EQ(bus_.Read(kMain), 0xFFFFu);
}

TEST_F(IntelLocks, UnlockThenProgramAndLockAgain) {
  // An address inside the block unlocks all of it: 0x40100 opens the block at 0x40000, while the
  // next one at 0x50000 stays locked.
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
  // No wait is needed here: a refused program does not run, so its error bits can be read at once.
  bus_.IntelProgram(kMain + 2, 0x0000);
  EXPECT_EQ(bus_.Status(), kSr7 | kSr4 | kSr1);
}

TEST_F(IntelLocks, LockDownHoldsUntilPowerOnWhichLocksEverythingAgain) {
  bus_.IntelUnlock(kBoot);
  bus_.IntelUnlock(kMain);
  bus_.Write(kBoot, 0x60);
  bus_.Write(kBoot, 0x2F);
  // Bit 0 is locked and bit 1 locked down, so 3 means both.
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
  // Error bits left from the refused program do not block this one; the cell reads 0 afterwards.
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
  // With cells at 0, an erase that ran by mistake would show as ones.
  std::fill(chip_->Array().begin(), chip_->Array().end(), 0x00);
  bus_.Write(kMain, 0x20);
  // As the second write of an erase, 0xFF counts as a wrong confirmation and not as read array, so
  // the status still reads back, with SR.5 and SR.4 set together.
  bus_.Write(kMain, 0xFF);
  EXPECT_EQ(bus_.Status(), kSr7 | kSr5 | kSr4);
  EXPECT_EQ(CellAt(*chip_, kMain), 0u);
}

}  // namespace
}  // namespace sim_test
