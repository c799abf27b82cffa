// The Intel/Sharp command set of the 28F160C3 class (28F160C3 and 28F400BL data sheets):
// single-cycle commands at any address, no unlock cycles. Read array (FF), read identifier
// (90: maker, device, and each block's lock status at its base + word 2), CFI query (98),
// read status (70), clear status (50), program (40 or 10, then the address and data), block
// erase (20, then D0 at the block), block lock (60, then 01 lock, D0 unlock, 2F lock-down).
//
// After a program or erase command the chip reads its status register until FF: SR.7 clear
// while the write state machine runs; SR.5 erase error, SR.4 program error, SR.1 block
// locked, each kept until 50. Every block is locked at power-up; a program or erase of a
// locked block fails at once with SR.1 and SR.4 or SR.5. Lock-down holds until power-up (the
// board ties WP# low).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/flash_cfi.h"
#include "sim/nor_flash_chip.h"

namespace sim {

class IntelFlashChip final : public NorFlashChip {
 public:
  IntelFlashChip(const FlashPart& part, FlashTimingPreset preset);

  std::uint64_t BusyUntil() const override { return busy_ ? busy_until_ : 0; }
  void PowerOn() override;

  void Save(StateWriter& out) const override;
  void Load(StateReader& in) override;

 private:
  enum class Mode : std::uint8_t { kReadArray, kReadStatus, kIdentifier, kQuery };
  // The first cycle of a two-cycle command, waiting for its second.
  enum class Pending : std::uint8_t { kNone, kProgram, kErase, kLock };

  void Settle(std::uint64_t now_ns) override;
  std::uint16_t ReadCycle(std::uint32_t offset) override;
  void WriteCycle(std::uint32_t offset, std::uint16_t data, std::uint64_t now_ns) override;

  void Enter(Mode mode);
  void Command(std::uint8_t command);
  void SecondCycle(Pending pending, std::uint32_t offset, std::uint16_t data, std::uint64_t now_ns);
  void StartBusy(std::uint64_t now_ns, std::uint64_t duration_ns, std::uint8_t errors);
  std::uint16_t IdentifierWord(std::uint32_t offset) const;

  const CfiTable cfi_;

  Mode mode_ = Mode::kReadArray;
  Pending pending_ = Pending::kNone;
  std::uint8_t errors_ = 0;  // the status register's sticky error bits
  bool busy_ = false;
  std::uint64_t busy_until_ = 0;
  std::uint8_t errors_when_done_ = 0;  // what the running operation reports when it ends
  std::vector<std::uint8_t> locks_;    // per block: the identifier's lock status bits
};

}  // namespace sim
