/*
 * Walks a flash copy once and groups the bytes that differ from the expected ones into address
 * ranges. Both searches share Find and differ only in where the expected byte comes from.
 */
#include "flash/differing_ranges.h"

#include "flash/flash_verify.h"

namespace flash {
namespace {

// `expected_at(i)` is the byte expected at offset i.
template <typename Expected>
Differences Find(const std::uint8_t* flash, std::uint32_t length, std::uint32_t base,
                 Expected expected_at) {
  Differences found;
  std::uint32_t last = 0;  // offset of the latest difference
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint8_t expected = expected_at(i);
    if (flash[i] == expected) continue;
    ++found.bytes;
    // The gap runs from the latest difference, not from the range's start: offsets 0, 255 and 510
    // make one range, 0 and 256 make two. Until a first range exists, `last` means nothing.
    if (found.ranges == 0 || i - last >= kRangeGap) {
      ++found.ranges;
      if (found.listed.size() < kListedRanges)
        found.listed.push_back({base + i, base + i, 0, flash[i], expected});
    }
    last = i;
    // From the ninth range on, back() is still the eighth, which must not grow; `last` has already
    // moved, so counting stays right.
    if (found.ranges > kListedRanges) continue;  // counted, not listed
    program::DifferingRange& range = found.listed.back();
    range.last = base + i;
    ++range.bytes;
  }
  return found;
}

}  // namespace

Differences FindDifferences(const std::uint8_t* flash, const std::uint8_t* expected,
                            std::uint32_t length, std::uint32_t base) {
  return Find(flash, length, base, [expected](std::uint32_t i) { return expected[i]; });
}

Differences FindNotErased(const std::uint8_t* flash, std::uint32_t length, std::uint32_t base) {
  return Find(flash, length, base, [](std::uint32_t) { return kErasedByte; });
}

void DescribeDifferences(const Differences& differences, program::Outcome& outcome) {
  if (differences.listed.empty()) return;
  const program::DifferingRange& first = differences.listed.front();
  outcome.address = first.first;
  outcome.count = differences.bytes;
  outcome.flash_byte = first.flash_byte;
  outcome.image_byte = first.expected_byte;
  outcome.ranges = differences.listed;
  outcome.range_count = differences.ranges;
}

}  // namespace flash
