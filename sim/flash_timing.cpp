#include "sim/flash_timing.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint64_t kNsPerUs = 1000;
constexpr std::uint64_t kNsPerMs = 1000 * kNsPerUs;
constexpr std::uint64_t kMainBlockBytes = 0x10000;

// Microseconds everywhere, so that a test's chip erase costs little simulated time.
constexpr FlashTiming kFast{
    .program_ns = 2 * kNsPerUs,
    .program_limit_ns = 20 * kNsPerUs,
    .erase_64k_ns = 20 * kNsPerUs,
    .erase_64k_limit_ns = 200 * kNsPerUs,
};

// M29W400D: 10 µs typical per word, 200 µs max; 0.8 s typical per 64 KB block, 6 s max. The
// Am29LV040B/160D and the 28F160C3 give figures of the same size.
constexpr FlashTiming kTypical{
    .program_ns = 10 * kNsPerUs,
    .program_limit_ns = 200 * kNsPerUs,
    .erase_64k_ns = 800 * kNsPerMs,
    .erase_64k_limit_ns = 6000 * kNsPerMs,
};

std::uint64_t Scaled(std::uint64_t per_64k_ns, std::uint32_t bytes) {
  return per_64k_ns * bytes / kMainBlockBytes;
}

// The smallest n with 2^n * unit >= ns.
std::uint8_t PowerCovering(std::uint64_t ns, std::uint64_t unit_ns) {
  std::uint8_t n = 0;
  while ((unit_ns << n) < ns) ++n;
  return n;
}

// The smallest m >= 1 (0 means "not supported") with 2^m * typical >= limit.
std::uint8_t MaxFactor(std::uint64_t limit_ns, std::uint64_t unit_ns, std::uint8_t typ) {
  return std::max<std::uint8_t>(1, PowerCovering(limit_ns, unit_ns << typ));
}

}  // namespace

std::uint64_t FlashTiming::EraseNs(std::uint32_t bytes) const {
  return Scaled(erase_64k_ns, bytes);
}

std::uint64_t FlashTiming::EraseLimitNs(std::uint32_t bytes) const {
  return Scaled(erase_64k_limit_ns, bytes);
}

const FlashTiming& TimingOf(FlashTimingPreset preset) {
  return preset == FlashTimingPreset::kTypical ? kTypical : kFast;
}

CfiTimes CfiTimesOf(const FlashTiming& timing, std::uint32_t chip_bytes) {
  CfiTimes times{};
  times.program_typ = PowerCovering(timing.program_ns, kNsPerUs);
  times.block_erase_typ = PowerCovering(timing.erase_64k_ns, kNsPerMs);
  times.chip_erase_typ = PowerCovering(timing.EraseNs(chip_bytes), kNsPerMs);
  times.program_max = MaxFactor(timing.program_limit_ns, kNsPerUs, times.program_typ);
  times.block_erase_max = MaxFactor(timing.erase_64k_limit_ns, kNsPerMs, times.block_erase_typ);
  times.chip_erase_max = MaxFactor(timing.EraseLimitNs(chip_bytes), kNsPerMs, times.chip_erase_typ);
  return times;
}

}  // namespace sim
