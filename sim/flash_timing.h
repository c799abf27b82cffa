// How long a chip's embedded algorithms run, by timing preset, and the same times as the CFI
// query gives them. A model finishes an operation in the typical time; one that cannot finish
// (a bit asked to go from 0 to 1, a stuck cell or block) reports the failure at the data
// sheet's maximum, its time limit.
#pragma once

#include <cstdint>

#include "sim/flash_chip.h"

namespace sim {

struct FlashTiming {
  std::uint64_t program_ns;        // one word (x16) or byte (x8)
  std::uint64_t program_limit_ns;  // the maximum: past it, the program has failed
  std::uint64_t erase_64k_ns;      // a 64 KB block; smaller blocks take proportionally less
  std::uint64_t erase_64k_limit_ns;

  std::uint64_t EraseNs(std::uint32_t bytes) const;
  std::uint64_t EraseLimitNs(std::uint32_t bytes) const;
};

const FlashTiming& TimingOf(FlashTimingPreset preset);

// The CFI timing fields 0x1F..0x26: typical times as 2^n (µs for a word, ms for a block and
// the whole chip), maxima as 2^m times the typical. Each typical covers the model's typical
// time and each maximum its time limit, rounded up to the next power of two as the code
// allows.
struct CfiTimes {
  std::uint8_t program_typ;      // 0x1F
  std::uint8_t block_erase_typ;  // 0x21
  std::uint8_t chip_erase_typ;   // 0x22
  std::uint8_t program_max;      // 0x23
  std::uint8_t block_erase_max;  // 0x25
  std::uint8_t chip_erase_max;   // 0x26
};
CfiTimes CfiTimesOf(const FlashTiming& timing, std::uint32_t chip_bytes);

}  // namespace sim
