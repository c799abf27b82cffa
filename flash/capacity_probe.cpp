#include "flash/capacity_probe.h"

#include <algorithm>
#include <array>

#include "flash/flash_verify.h"
#include "program/choices.h"

namespace flash {

bool FlashBelowWindowAnswers(program::ProgramState& state,
                             const std::vector<std::uint8_t>& first_block) {
  if (first_block.empty()) return false;
  std::array<std::uint8_t, debuglink::kMaxBlock> below{};
  const std::int32_t got = state.link.PeekBlock(program::kFlashBase2Mb, below.data());
  if (got <= 0) return false;
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(got), first_block.size());
  const auto end = below.begin() + static_cast<std::ptrdiff_t>(n);
  const bool floats =
      std::all_of(below.begin(), end, [](std::uint8_t b) { return b == kErasedByte; });
  const bool mirrored = std::equal(below.begin(), end, first_block.begin());
  return !floats && !mirrored;
}

}  // namespace flash
