#include "flash/capacity_probe.h"

#include <algorithm>
#include <array>

#include "flash/flash_verify.h"
#include "link/single_reads.h"
#include "program/choices.h"

namespace flash {

namespace {

// The block below the window answers with bytes of its own: not the window's first block (a
// 1 MB chip whose A20 is not decoded shows up twice) and not all 0xFF (a bus where nothing
// answers floats high).
bool OwnBytes(const std::array<std::uint8_t, debuglink::kMaxBlock>& below, std::int32_t got,
              const std::vector<std::uint8_t>& first_block) {
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(got), first_block.size());
  const auto end = below.begin() + static_cast<std::ptrdiff_t>(n);
  const bool floats =
      std::all_of(below.begin(), end, [](std::uint8_t b) { return b == kErasedByte; });
  const bool mirrored = std::equal(below.begin(), end, first_block.begin());
  return !floats && !mirrored;
}

}  // namespace

bool FlashBelowWindowAnswers(program::ProgramState& state,
                             const std::vector<std::uint8_t>& first_block) {
  if (first_block.empty()) return false;
  std::array<std::uint8_t, debuglink::kMaxBlock> below{};
  debuglink::DebugLink& link = state.link;
  std::int32_t got = debuglink::ReadBlockAgainOnFailure(link, program::kFlashBase2Mb, below.data());
  if (got <= 0 || !OwnBytes(below, got, first_block)) return false;
  // One noisy read of a mirrored block looks like bytes of its own: the warning wants two reads
  // that agree.
  got = debuglink::ConfirmBlock(link, program::kFlashBase2Mb, below.data(), got);
  return got > 0 && OwnBytes(below, got, first_block);
}

}  // namespace flash
