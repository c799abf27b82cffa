// What the CPU's bus answers to debug-link reads and writes: RAM, the control registers and
// the flash. Unmapped addresses read 0 and ignore writes. The link never programs the flash;
// only a program running on the CPU could, so a link write to it is refused.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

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

class TargetMemory {
 public:
  // Flash filled with FlashPatternByte, RAM zero, registers at their reset values.
  explicit TargetMemory(FlashLayout layout);

  // What a bus read gives, read faults included.
  std::uint8_t ReadByte(std::uint32_t address) const;
  WriteOutcome WriteByte(std::uint32_t address, std::uint8_t value);
  // Four bytes from address upward, least significant first, as ReadByte gives them.
  std::uint32_t ReadWord(std::uint32_t address) const;

  // The word a register holds, whatever a read fault makes reads give; 0 for an address
  // that is no register's.
  std::uint32_t RegisterWord(std::uint32_t address) const;
  // From now on, reads of the register at `register_address` give `value` while the
  // register keeps what is written to it; nullopt ends the fault. No register: no effect.
  void SetReadFault(std::uint32_t register_address, std::optional<std::uint32_t> value);
  // JTiptr as the CPU sets it; the link cannot write it.
  void SetJtiptr(std::uint32_t value);

  std::uint32_t FlashBase() const { return flash_base_; }
  std::uint32_t FlashSize() const { return static_cast<std::uint32_t>(flash_.size()); }
  const std::vector<std::uint8_t>& Flash() const { return flash_; }

  // What the CPU's own program does to the flash, as NOR flash does it; flash addresses
  // only, the caller checks.
  void ProgramFlashByte(std::uint32_t address, std::uint8_t data);  // new = old AND data
  void EraseFlashRange(std::uint32_t first, std::uint32_t size);    // to kFlashErased

  void FillFlashWithPattern();
  void EraseFlash();
  // The image from the flash base upward; a shorter image leaves the rest erased, a longer
  // one is cut at the flash end.
  void SetFlashImage(const std::vector<std::uint8_t>& image);

  // Power off and on: RAM back to 0, registers to their reset values. The flash keeps its
  // content, and read faults stay.
  void PowerCycle();

  // The flash, RAM and registers (not the read faults, which are settings), for a board that
  // stays powered between runs. Load refuses a state of another flash layout.
  void Save(StateWriter& out) const;
  void Load(StateReader& in);

 private:
  static constexpr int kRegisterCount = 5;
  // Index of the register holding address, or -1.
  static int RegisterIndex(std::uint32_t address);
  // A register's byte as reads give it, or 0 for an unmapped address. Out of ReadByte's
  // line, so that the flash and RAM path stays small enough to inline into the reply.
  [[gnu::noinline]] std::uint8_t RegisterByte(std::uint32_t address) const;

  std::uint32_t flash_base_;
  std::vector<std::uint8_t> flash_;
  bool seen_twice_;  // a 1 MB chip read again in the lower half of the 2 MB window
  std::vector<std::uint8_t> ram_;
  std::array<std::uint32_t, kRegisterCount> registers_{};
  std::array<std::optional<std::uint32_t>, kRegisterCount> read_faults_{};
};

}  // namespace sim
