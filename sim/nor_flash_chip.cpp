#include "sim/nor_flash_chip.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <string>

#include "sim/memory_map.h"

namespace sim {
namespace {

constexpr unsigned kBitsPerByte = 8;
constexpr std::uint32_t kByteMask = 0xFF;
constexpr std::uint32_t kWordMask = 0xFFFF;
constexpr unsigned kBitsPerX16Cycle = 16;  // an access of 4 bytes is two cycles on x16

}  // namespace

NorFlashChip::NorFlashChip(const FlashPart& part, FlashTimingPreset preset)
    : part_(part), timing_(TimingOf(preset)), size_(part.Size()), cells_(size_, kFlashErased) {
  // Address lines beyond the chip's are not wired: offsets wrap at a power of two.
  assert(std::has_single_bit(size_));
  std::uint32_t start = 0;
  for (const FlashRegion& region : part.regions) {
    for (std::uint32_t i = 0; i < region.block_count; ++i) {
      block_starts_.push_back(start);
      start += region.block_bytes;
    }
  }
  block_starts_.push_back(start);
  stuck_blocks_.assign(BlockCount(), false);
}

std::uint32_t NorFlashChip::ArrayValue(std::uint32_t offset, unsigned bytes) const {
  const std::uint32_t mask = size_ - 1;
  std::uint32_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) {
    value |= std::uint32_t{cells_[(offset + i) & mask]} << (kBitsPerByte * i);
  }
  return value;
}

std::uint32_t NorFlashChip::Read(std::uint32_t offset, unsigned bytes, std::uint64_t now_ns) {
  if (reads_array_) return ArrayValue(offset, bytes);
  Settle(now_ns);
  offset &= size_ - 1;
  if (part_.bus_bytes == 1) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
      value |= (ReadCycle((offset + i) & (size_ - 1)) & kByteMask) << (kBitsPerByte * i);
    }
    return value;
  }
  const std::uint32_t word = offset & ~1u;
  if (bytes == 1) return (ReadCycle(word) >> (kBitsPerByte * (offset & 1))) & kByteMask;
  std::uint32_t value = ReadCycle(word);
  if (bytes == 4) value |= std::uint32_t{ReadCycle((word + 2) & (size_ - 1))} << kBitsPerX16Cycle;
  return value;
}

void NorFlashChip::Write(std::uint32_t offset, unsigned bytes, std::uint32_t value,
                         std::uint64_t now_ns) {
  Settle(now_ns);
  offset &= size_ - 1;
  if (part_.bus_bytes == 1) {
    for (unsigned i = 0; i < bytes; ++i) {
      WriteCycle((offset + i) & (size_ - 1), (value >> (kBitsPerByte * i)) & kByteMask, now_ns);
    }
    return;
  }
  const std::uint32_t word = offset & ~1u;
  if (bytes == 1) {
    // A x16 chip without byte enables takes the whole bus: the lane the CPU did not drive
    // reads as 0x00 here (on a board, whatever it floats to).
    ++wrong_width_writes_;
    WriteCycle(word,
               static_cast<std::uint16_t>((value & kByteMask) << (kBitsPerByte * (offset & 1))),
               now_ns);
    return;
  }
  WriteCycle(word, value & kWordMask, now_ns);
  if (bytes == 4)
    WriteCycle((word + 2) & (size_ - 1), (value >> kBitsPerX16Cycle) & kWordMask, now_ns);
}

void NorFlashChip::SetStuckCell(std::uint32_t offset) {
  stuck_cells_.insert(offset & (size_ - 1) & ~(part_.bus_bytes - 1));
}

void NorFlashChip::SetStuckBlock(std::uint32_t offset) {
  stuck_blocks_[BlockOf(offset)] = true;
}

std::uint16_t NorFlashChip::Cell(std::uint32_t offset) const {
  return static_cast<std::uint16_t>(ArrayValue(offset, part_.bus_bytes));
}

bool NorFlashChip::ProgramCell(std::uint32_t offset, std::uint16_t data) {
  const std::uint16_t old = Cell(offset);
  if (!stuck_cells_.contains(offset)) {
    const std::uint16_t now = old & data;
    for (unsigned i = 0; i < part_.bus_bytes; ++i) {
      cells_[offset + i] = static_cast<std::uint8_t>(now >> (kBitsPerByte * i));
    }
  }
  return Cell(offset) == data;
}

std::size_t NorFlashChip::BlockOf(std::uint32_t offset) const {
  offset &= size_ - 1;
  const auto after = std::upper_bound(block_starts_.begin(), block_starts_.end(), offset);
  return static_cast<std::size_t>(after - block_starts_.begin()) - 1;
}

bool NorFlashChip::EraseBlock(std::size_t block) {
  if (stuck_blocks_[block]) return false;
  std::fill(cells_.begin() + BlockStart(block), cells_.begin() + block_starts_[block + 1],
            kFlashErased);
  return true;
}

void NorFlashChip::SaveCells(StateWriter& out) const {
  out.U32(static_cast<std::uint32_t>(part_.name.size()));
  for (char c : part_.name) out.U8(static_cast<std::uint8_t>(c));
  out.Bytes(cells_);
}

std::vector<std::uint8_t> NorFlashChip::LoadCells(StateReader& in) const {
  // A state saved with another chip model would give this one cells and modes it never had.
  const std::uint32_t length = in.U32();
  std::string name;
  for (std::uint32_t i = 0; i < length && i <= part_.name.size() && !in.Failed(); ++i) {
    name.push_back(static_cast<char>(in.U8()));
  }
  if (in.Failed()) return {};
  if (name != part_.name) {
    in.Fail("the flash chip state is of model " + name + ", not " + std::string(part_.name));
    return {};
  }
  return in.Bytes(size_);
}

void NorFlashChip::SaveTime(StateWriter& out, std::uint64_t ns) {
  out.U32(static_cast<std::uint32_t>(ns));
  out.U32(static_cast<std::uint32_t>(ns >> 32));
}

std::uint64_t NorFlashChip::LoadTime(StateReader& in) {
  const std::uint64_t low = in.U32();
  return low | std::uint64_t{in.U32()} << 32;
}

}  // namespace sim
