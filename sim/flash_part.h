// What a NOR flash part is, as its data sheet's first pages give it: its command set, its bus,
// its identifiers, its erase blocks and whether it answers a CFI query. One such record per
// model; the state machines read it and never name a part themselves.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace sim {

// The CFI primary command set codes (CFI offset 0x13).
enum class FlashCommandSet : std::uint16_t {
  kIntelSharp = 0x0003,  // Intel/Sharp extended (the 28F...C3 class)
  kAmdJedec = 0x0002,    // AMD/Fujitsu standard: unlock cycles, DQ7/DQ6/DQ5 status
};

// Where the small boot blocks sit: the AMD vendor table's boot flag values (its offset 0x0F).
enum class FlashBootBlocks : std::uint8_t {
  kBottom = 2,
  kTop = 3,
};

// A run of equal erase blocks.
struct FlashRegion {
  std::uint32_t block_bytes;
  std::uint32_t block_count;
};

// CFI interface codes (offset 0x28).
enum class FlashInterface : std::uint16_t {
  kX8 = 0x0000,
  kX16 = 0x0001,
  kX8X16 = 0x0002,  // a part with a BYTE# pin, usable either way
};

struct FlashPart {
  std::string_view name;
  std::string_view description;
  FlashCommandSet command_set;
  unsigned bus_bytes;  // as wired on the board: 1 (x8, or an x8/x16 part in byte mode) or 2
  FlashInterface interface;
  std::uint16_t maker;   // autoselect / read identifier word 0
  std::uint16_t device;  // word 1 (in byte mode its low byte at byte offset 2)
  FlashBootBlocks boot;
  bool has_cfi;
  std::vector<FlashRegion> regions;  // in address order, from the chip's base

  std::uint32_t Size() const {
    std::uint32_t bytes = 0;
    for (const FlashRegion& region : regions) bytes += region.block_bytes * region.block_count;
    return bytes;
  }
};

}  // namespace sim
