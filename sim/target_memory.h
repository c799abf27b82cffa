// What the CPU's bus answers: RAM, the control registers and the flash chip, as the debug link
// and the CPU both reach them. Unmapped addresses read 0 to the link and ignore its writes.
// The link never programs the flash: only a program running on the CPU can, by the chip's own
// command cycles, so a link write to it is refused. The link's reads of the flash go through
// the chip, in whatever mode the CPU left it: the array in read-array mode, query or status
// bytes during a probe or a program.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/board_clock.h"
#include "sim/flash_chip.h"
#include "sim/memory_map.h"
#include "sim/state_codec.h"

namespace sim {

// Byte `offset` of the flash in its factory state: a fixed pseudo-random pattern whose bytes
// differ within a block and from block to block, so a misplaced or repeated block shows.
std::uint8_t FlashPatternByte(std::uint32_t offset);

enum class WriteOutcome : std::uint8_t {
  kStored,   // RAM or a writable register took the byte
  kIgnored,  // read-only register or unmapped address: nothing changed
  kRefused,  // flash: nothing changed, and the host was wrong to try
};

// Where an address falls in the flash window below RAM.
enum class FlashPlace : std::uint8_t {
  kNone,      // not in the 2 MB window
  kChip,      // the chip answers; the offset says where
  kFloating,  // the lower megabyte of the window above a 1 MB chip: no chip selected
};

class TargetMemory {
 public:
  // `chip` ends at kRamBase; `seen_twice`: a 1 MB chip answers the lower megabyte of the 2 MB
  // window too (A20 not decoded). RAM zero, registers at their reset values. Chip reads are
  // at `clock`'s time.
  TargetMemory(std::unique_ptr<FlashChip> chip, bool seen_twice, const BoardClock& clock);

  // A link read: flash through the chip at the board's time, read faults included.
  std::uint8_t ReadByte(std::uint32_t address);
  WriteOutcome WriteByte(std::uint32_t address, std::uint8_t value);
  // What a link read in read-array mode would give, touching nothing: the flash's cells.
  std::uint8_t PeekByte(std::uint32_t address) const;
  // Four bytes from address upward, least significant first, as PeekByte gives them.
  std::uint32_t ReadWord(std::uint32_t address) const;

  // The word a register holds, whatever a read fault makes reads give; 0 for an address
  // that is no register's.
  std::uint32_t RegisterWord(std::uint32_t address) const;
  // From now on, reads of the register at `register_address` give `value` while the
  // register keeps what is written to it; nullopt ends the fault. No register: no effect.
  void SetReadFault(std::uint32_t register_address, std::optional<std::uint32_t> value);
  // JTiptr as the CPU sets it; the link cannot write it.
  void SetJtiptr(std::uint32_t value);

  // The flash window: where `address` falls, and its offset in the chip for kChip.
  FlashPlace PlaceOf(std::uint32_t address, std::uint32_t& offset) const {
    offset = address - flash_base_;
    if (offset < flash_size_) return FlashPlace::kChip;
    const std::uint32_t in_window = address - kFlashBase2Mb;
    if (in_window >= kFlashSize2Mb) return FlashPlace::kNone;
    // Without A20 the chip cannot tell the lower megabyte of the window from the upper.
    offset = in_window;
    return seen_twice_ ? FlashPlace::kChip : FlashPlace::kFloating;
  }

  // Another chip in the socket, filled with the factory pattern; RAM and registers stay.
  void ReplaceChip(std::unique_ptr<FlashChip> chip, bool seen_twice);

  FlashChip& Chip() { return *chip_; }
  const FlashChip& Chip() const { return *chip_; }
  std::uint32_t FlashBase() const { return flash_base_; }
  std::uint32_t FlashSize() const { return flash_size_; }
  bool SeenTwice() const { return seen_twice_; }
  const std::vector<std::uint8_t>& Flash() const { return chip_->Array(); }

  // RAM as the CPU reaches it: kRamSize bytes from kRamBase.
  std::uint8_t* Ram() { return ram_.data(); }
  const std::uint8_t* Ram() const { return ram_.data(); }

  void FillFlashWithPattern();
  void EraseFlash();
  // The image from the flash base upward; a shorter image leaves the rest erased, a longer
  // one is cut at the flash end.
  void SetFlashImage(const std::vector<std::uint8_t>& image);

  // Power off and on: RAM back to 0, registers to their reset values, the chip in read-array
  // mode. The flash keeps its content, and read faults stay.
  void PowerCycle();

  // The chip (its model, cells and mode), RAM and registers (not the read faults, which are
  // settings), for a board that stays powered between runs. Load refuses a state of another
  // flash layout or chip model.
  void Save(StateWriter& out) const;
  void Load(StateReader& in);

 private:
  static constexpr int kRegisterCount = 5;
  // Index of the register holding address, or -1.
  static int RegisterIndex(std::uint32_t address);
  // A register's byte as reads give it, or 0 for an unmapped address. Out of ReadByte's
  // line, so that the flash and RAM path stays small enough to inline into the reply.
  [[gnu::noinline]] std::uint8_t RegisterByte(std::uint32_t address) const;
  // A flash byte the link reads while the chip is not in read-array mode.
  [[gnu::noinline]] std::uint8_t ChipByte(std::uint32_t offset);

  std::unique_ptr<FlashChip> chip_;
  std::uint32_t flash_size_;
  std::uint32_t flash_base_;
  bool seen_twice_;
  const BoardClock& clock_;
  std::vector<std::uint8_t> ram_;
  std::array<std::uint32_t, kRegisterCount> registers_{};
  std::array<std::optional<std::uint32_t>, kRegisterCount> read_faults_{};
};

}  // namespace sim
