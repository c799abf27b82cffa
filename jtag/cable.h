// The cable's pin assignment at the parallel port. A set bit is a high level; no inversion.
#pragma once

#include <cstdint>

namespace jtag {

// Data register (PortBase), written by every clock. Bits 4 to 7 are always 0.
constexpr std::uint8_t kTmsBit = 0x01;   // TMS, DB-25 pin 2
constexpr std::uint8_t kTckBit = 0x02;   // TCK, DB-25 pin 3
constexpr std::uint8_t kTdiBit = 0x04;   // TDI, DB-25 pin 4
constexpr std::uint8_t kTrstBit = 0x08;  // TRST, DB-25 pin 5 (active low at the TAP)

// Status register (PortBase + 1).
constexpr std::uint8_t kTdoBit = 0x10;  // TDO, DB-25 pin 13

// Never equal to a composed byte (at most 0x0F): forces the next setup write.
constexpr std::uint8_t kLastOutputInvalid = 0xFF;

}  // namespace jtag
