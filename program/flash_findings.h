// What our own trap handler found out about the flash chip when it probed it, as the commands
// report it and plan with it: the command set, the bus, the size, the erase blocks and their
// worst-case times. Plain data; the board layer reads it from the handler's table.
#pragma once

#include <array>
#include <cstdint>

#include "program/board_facts.h"

namespace program {

// CFI primary command sets.
constexpr std::uint32_t kCommandSetIntelExtended = 1;
constexpr std::uint32_t kCommandSetAmd = 2;
constexpr std::uint32_t kCommandSetIntelStandard = 3;

// A stretch of equal erase blocks, from `start` bytes past the chip's base.
struct EraseRegion {
  std::uint32_t start = 0;
  std::uint32_t block_size = 0;
  std::uint32_t blocks = 0;
};

struct FlashFindings {
  bool usable = false;  // a chip the handler can erase and program; else only the IDs are known
  std::uint32_t command_set = 0;
  bool cfi = false;             // found by CFI; else by its IDs in the handler's table
  std::uint32_t bus_width = 0;  // bytes: 1 or 2
  std::uint32_t chip_size = 0;  // bytes; the chip ends at 0x80000000
  std::uint32_t maker = 0;
  std::uint32_t device = 0;
  std::uint32_t block_count = 0;
  std::uint32_t region_count = 0;
  std::array<EraseRegion, 4> regions{};
  std::uint32_t erase_timeout_ms = 0;    // the longest a block erase may take; 0: not known
  std::uint32_t program_timeout_us = 0;  // the longest a word program may take; 0: not known
};

// The erase blocks that begin at or above `base` (a window's base) and below the chip's end.
std::uint32_t BlocksFrom(const FlashFindings& findings, std::uint32_t base);

}  // namespace program
