// The cable as the board sees it: four lines driven from the PC's data register, TDO read back
// on a status line. A set bit is a high level; nothing is inverted on the way.
#pragma once

#include <cstdint>

namespace sim {

// Data register bits. Bits 4..7 are not wired to the board.
constexpr std::uint8_t kLineTms = 0x01;
constexpr std::uint8_t kLineTck = 0x02;
constexpr std::uint8_t kLineTdi = 0x04;
constexpr std::uint8_t kLineTrst = 0x08;  // low holds the TAP in Test-Logic-Reset

// Status register: TDO on bit 4.
constexpr std::uint8_t kStatusTdo = 0x10;
// What the other status lines of the port read while the cable is plugged in: a fixed,
// non-zero pattern, so a host that forgets to mask bit 4 sees garbage rather than a quiet 0.
constexpr std::uint8_t kStatusFixedBits = 0x87;

}  // namespace sim
