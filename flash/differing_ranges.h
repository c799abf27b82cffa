// Where the flash differs from what a comparison expected, as ranges a repairer can act on:
// a sector not erased, a block written at the wrong address, a dump of the other half.
#pragma once

#include <cstdint>
#include <vector>

#include "program/command.h"

namespace flash {

// Differences less than this many bytes apart belong to one range.
constexpr std::uint32_t kRangeGap = 256;
// Ranges an outcome lists; the rest are only counted.
constexpr std::size_t kListedRanges = 8;

struct Differences {
  std::vector<program::DifferingRange> listed;  // the first kListedRanges, in address order
  std::uint32_t ranges = 0;                     // all of them
  std::uint64_t bytes = 0;                      // the differing bytes in all
};

// The `length` bytes of `flash`, read from target address `base`, against `expected`.
Differences FindDifferences(const std::uint8_t* flash, const std::uint8_t* expected,
                            std::uint32_t length, std::uint32_t base);

// The same against an erased flash: every byte 0xFF.
Differences FindNotErased(const std::uint8_t* flash, std::uint32_t length, std::uint32_t base);

// The first difference and the ranges into a failure outcome: address, count, flash_byte and
// image_byte of the first, ranges and range_count. Nothing for no difference.
void DescribeDifferences(const Differences& differences, program::Outcome& outcome);

}  // namespace flash
