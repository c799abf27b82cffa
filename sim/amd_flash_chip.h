// The AMD/JEDEC command set (Am29LV160D, Am29LV800B, M29W160E data sheets): unlock cycles
// (555 <- AA, 2AA <- 55, then the command; a wrong cycle returns to read mode), autoselect (90)
// and CFI query (98 at 55) modes, word program (A0), block and chip erase (80, then 30 at the
// block or 10), reset (F0), unlock bypass (20; then A0 and the data for each word, 90 00 to
// leave; nothing else counts in it, not even F0). While an embedded algorithm runs, every read
// gives the status: DQ7 the complement of the programmed bit (0 during erase), DQ6 toggling on
// each read, DQ5 set once the time limit has passed; a chip in that state stays there until a
// reset.
//
// On an 8-bit bus the part is an x8/x16 one wired in byte mode (BYTE# low): its command
// addresses are the byte offsets AAA/555 and the query's AA, and autoselect and query words
// sit at byte offset 2 x (word offset), their high byte at the odd offset after it. A x8-only
// part (CFI interface code 0) has no A-1: command addresses 555/2AA/55 in bytes, decoded in
// A0-A10, and autoselect and query byte n at byte offset n.
#pragma once

#include <cstdint>

#include "sim/flash_cfi.h"
#include "sim/nor_flash_chip.h"

namespace sim {

class AmdFlashChip final : public NorFlashChip {
 public:
  AmdFlashChip(const FlashPart& part, FlashTimingPreset preset);

  // A failing program or erase also ends here: from then on the chip reads DQ5 set.
  std::uint64_t BusyUntil() const override;
  void PowerOn() override;

  void Save(StateWriter& out) const override;
  void Load(StateReader& in) override;

 private:
  enum class Mode : std::uint8_t {
    kReadArray,
    kAutoselect,
    kQuery,
    kBusy,      // an embedded program or erase runs
    kTimedOut,  // it passed its time limit: DQ5 until reset
  };
  // Where the command cycles have got to.
  enum class Step : std::uint8_t {
    kIdle,
    kFirstUnlock,        // AA at 555 seen
    kSecondUnlock,       // 55 at 2AA seen: the command comes next
    kProgramData,        // A0 seen: the next cycle is the address and data to program
    kEraseSetup,         // 80 seen: a second unlock follows
    kEraseFirstUnlock,   // ... its AA
    kEraseSecondUnlock,  // ... its 55: then 30 at the block, or 10 at 555
    kBypassReset,        // 90 seen in unlock bypass: 00 leaves it
  };
  enum class Operation : std::uint8_t { kProgram, kErase };

  void Settle(std::uint64_t now_ns) override;
  std::uint16_t ReadCycle(std::uint32_t offset) override;
  void WriteCycle(std::uint32_t offset, std::uint16_t data, std::uint64_t now_ns) override;

  void Enter(Mode mode);
  void WrongCycle();
  void BypassCycle(std::uint8_t command);
  void Expect(bool right, Step next);
  void StartProgram(std::uint32_t offset, std::uint16_t data, std::uint64_t now_ns);
  void StartErase(std::size_t first_block, std::size_t end_block, std::uint64_t now_ns);
  std::uint8_t Status(std::uint32_t offset);
  // A 16-bit autoselect or query word as the bus sees it: whole on x16, one byte in byte mode.
  std::uint16_t OnBus(std::uint32_t offset, std::uint16_t word) const;
  std::uint16_t AutoselectWord(std::uint32_t offset) const;
  // The autoselect or query word a read at `offset` gives.
  std::uint32_t WordAt(std::uint32_t offset) const;

  const CfiTable cfi_;
  const bool x8_only_;
  // Command addresses as byte offsets, decoded in the address bits the chip looks at.
  const std::uint32_t first_unlock_;
  const std::uint32_t second_unlock_;
  const std::uint32_t query_;
  const std::uint32_t decoded_;

  Mode mode_ = Mode::kReadArray;
  Step step_ = Step::kIdle;
  Operation operation_ = Operation::kProgram;
  bool fails_ = false;  // the running operation ends in DQ5
  std::uint64_t busy_until_ = 0;
  std::uint16_t programmed_ = 0;   // the data being programmed: DQ7 reads its complement
  std::uint32_t erase_begin_ = 0;  // the bytes being erased: DQ2 toggles when read there
  std::uint32_t erase_end_ = 0;
  bool toggle_ = false;        // DQ6 as the last status read left it
  bool erase_toggle_ = false;  // DQ2, which toggles only on reads in the erasing blocks
  bool bypass_ = false;        // unlock bypass: A0 alone starts a program
};

}  // namespace sim
