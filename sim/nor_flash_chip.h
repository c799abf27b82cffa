// What every NOR flash model shares, whatever its command set: the cells and their erase
// blocks, the bus's split of an access into the chip's cycles, the lane that a write narrower
// than the bus leaves undefined, the faults, the timing, and the cells' part of the state.
// The command state machines derive from it and see only whole bus cycles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "sim/flash_chip.h"
#include "sim/flash_part.h"
#include "sim/flash_timing.h"
#include "sim/state_codec.h"

namespace sim {

class NorFlashChip : public FlashChip {
 public:
  std::string_view Name() const final { return part_.name; }
  std::uint32_t Size() const final { return size_; }
  unsigned BusBytes() const final { return part_.bus_bytes; }

  // Read-array mode reads the cells directly: the host's hot path when it dumps the chip.
  std::uint32_t Read(std::uint32_t offset, unsigned bytes, std::uint64_t now_ns) final;
  void Write(std::uint32_t offset, unsigned bytes, std::uint32_t value, std::uint64_t now_ns) final;

  bool InReadArray() const final { return reads_array_; }

  std::vector<std::uint8_t>& Array() final { return cells_; }
  const std::vector<std::uint8_t>& Array() const final { return cells_; }
  std::vector<std::uint32_t> BlockStarts() const final { return block_starts_; }

  void SetStuckCell(std::uint32_t offset) final;
  void SetStuckBlock(std::uint32_t offset) final;

  std::uint32_t WrongWidthWrites() const final { return wrong_width_writes_; }

 protected:
  NorFlashChip(const FlashPart& part, FlashTimingPreset preset);

  // Brings a finished (or timed-out) embedded operation to its end state, as a read or write
  // at `now_ns` finds it.
  virtual void Settle(std::uint64_t now_ns) = 0;
  // One bus cycle at `offset` (a multiple of the bus width): 16 bits on x16, 8 on x8.
  virtual std::uint16_t ReadCycle(std::uint32_t offset) = 0;
  virtual void WriteCycle(std::uint32_t offset, std::uint16_t data, std::uint64_t now_ns) = 0;

  // The state machine says whether reads give the cells, which the fast path takes.
  void SetReadsArray(bool reads_array) { reads_array_ = reads_array; }

  const FlashPart& Part() const { return part_; }
  const FlashTiming& Timing() const { return timing_; }

  // The cell (a bus-wide word) at a cycle's offset.
  std::uint16_t Cell(std::uint32_t offset) const;
  // Programs `data` into the cell: only bits at 1 go to 0 (new = old AND data), a stuck cell
  // keeps what it holds. False when the cell does not then read `data`: the program failed.
  bool ProgramCell(std::uint32_t offset, std::uint16_t data);

  std::size_t BlockCount() const { return block_starts_.size() - 1; }
  std::size_t BlockOf(std::uint32_t offset) const;
  std::uint32_t BlockStart(std::size_t block) const { return block_starts_[block]; }
  std::uint32_t BlockBytes(std::size_t block) const {
    return block_starts_[block + 1] - block_starts_[block];
  }
  // All ones, unless the block is stuck: false then.
  bool EraseBlock(std::size_t block);

  // The model's name and the cells, both checked on loading; a state machine takes the cells
  // (TakeCells) only once the rest of its state has loaded too.
  void SaveCells(StateWriter& out) const;
  std::vector<std::uint8_t> LoadCells(StateReader& in) const;
  void TakeCells(std::vector<std::uint8_t>&& cells) { cells_ = std::move(cells); }
  static void SaveTime(StateWriter& out, std::uint64_t ns);
  static std::uint64_t LoadTime(StateReader& in);

 private:
  std::uint32_t ArrayValue(std::uint32_t offset, unsigned bytes) const;

  const FlashPart& part_;
  const FlashTiming& timing_;
  const std::uint32_t size_;
  std::vector<std::uint8_t> cells_;
  std::vector<std::uint32_t> block_starts_;
  bool reads_array_ = true;
  std::set<std::uint32_t> stuck_cells_;
  std::vector<bool> stuck_blocks_;
  std::uint32_t wrong_width_writes_ = 0;
};

}  // namespace sim
