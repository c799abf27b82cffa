#include "program/flash_findings.h"

#include <algorithm>

namespace program {

namespace {
constexpr std::uint64_t kChipEnd = std::uint64_t{1} << 31;  // 0x80000000, where every chip ends
}  // namespace

std::uint32_t BlocksFrom(const FlashFindings& findings, std::uint32_t base) {
  const std::uint64_t chip_base = kChipEnd - findings.chip_size;
  std::uint32_t blocks = 0;
  const std::uint32_t regions =
      std::min<std::uint32_t>(findings.region_count, findings.regions.size());
  for (std::uint32_t r = 0; r < regions; ++r) {
    const EraseRegion& region = findings.regions[r];
    for (std::uint32_t b = 0; b < region.blocks; ++b) {
      const std::uint64_t start = chip_base + region.start + std::uint64_t{b} * region.block_size;
      if (start >= base && start < kChipEnd) ++blocks;
    }
  }
  return blocks;
}

}  // namespace program
