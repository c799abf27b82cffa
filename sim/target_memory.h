// What the CPU's bus answers to debug-link reads and writes: RAM, the control registers and
// the flash. Unmapped addresses read 0 and ignore writes. The link never programs the flash;
// only a program running on the CPU could, so a link write to it is refused.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/memory_map.h"

namespace sim {

// Byte `offset` of the flash in its factory state: a fixed pseudo-random pattern whose bytes
// differ within a block and from block to block, so a misplaced or repeated block shows.
std::uint8_t FlashPatternByte(std::uint32_t offset);

enum class WriteOutcome : std::uint8_t {
  kStored,   // RAM or a writable register took the byte
  kIgnored,  // read-only register or unmapped address: nothing changed
  kRefused,  // flash: nothing changed, and the host was wrong to try
};

class TargetMemory {
 public:
  // Flash filled with FlashPatternByte, RAM zero, registers at their reset values.
  explicit TargetMemory(FlashLayout layout);

  std::uint8_t ReadByte(std::uint32_t address) const;
  WriteOutcome WriteByte(std::uint32_t address, std::uint8_t value);
  // Four bytes from address upward, least significant first.
  std::uint32_t ReadWord(std::uint32_t address) const;

  // Ends a block write: a control word now holding kCpuControlHalt stops the CPU. Taken per
  // block, not per byte, since a word arrives one byte at a time.
  void CompleteWrite();
  bool CpuHalted() const { return cpu_halted_; }

  std::uint32_t FlashBase() const { return flash_base_; }
  std::uint32_t FlashSize() const { return static_cast<std::uint32_t>(flash_.size()); }
  const std::vector<std::uint8_t>& Flash() const { return flash_; }

  void FillFlashWithPattern();
  void EraseFlash();
  // The image from the flash base upward; a shorter image leaves the rest erased, a longer
  // one is cut at the flash end.
  void SetFlashImage(const std::vector<std::uint8_t>& image);

  // Power off and on: RAM back to 0, registers to their reset values, the CPU running. The
  // flash keeps its content.
  void PowerCycle();

 private:
  static constexpr int kRegisterCount = 5;
  // Index of the register holding address, or -1.
  static int RegisterIndex(std::uint32_t address);

  std::uint32_t flash_base_;
  std::vector<std::uint8_t> flash_;
  std::vector<std::uint8_t> ram_;
  std::array<std::uint32_t, kRegisterCount> registers_{};
  bool control_written_ = false;  // a byte of the control word changed in this block write
  bool cpu_halted_ = false;
};

}  // namespace sim
