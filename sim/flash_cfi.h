// The CFI query space of a part (JEDEC JESD68): what a read in query mode gives at each word
// address. The chip decodes only the low address bits there, so the table repeats every
// kCfiQueryWords words across the chip.
#pragma once

#include <array>
#include <cstdint>

#include "sim/flash_part.h"
#include "sim/flash_timing.h"

namespace sim {

constexpr std::uint32_t kCfiQueryWords = 0x100;
using CfiTable = std::array<std::uint8_t, kCfiQueryWords>;

// The query data (on DQ0-DQ7) at each word offset, for a part answering CFI.
CfiTable CfiTableOf(const FlashPart& part, const FlashTiming& timing);

}  // namespace sim
