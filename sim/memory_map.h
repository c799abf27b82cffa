// The board's address space as the debug link sees it: 64 KB of on-chip RAM, a handful of
// 32-bit control registers and the external flash that ends at the bottom of RAM.
#pragma once

#include <cstdint>

namespace sim {

constexpr std::uint32_t kRamBase = 0x80000000;  // on-chip SRAM, the CPU's internal memory
constexpr std::uint32_t kRamSize = 0x10000;     // 64 KB

// The external flash always ends where RAM begins; its size sets where it starts.
enum class FlashLayout : std::uint8_t {
  k2Mb,  // 0x7FE00000..0x7FFFFFFF
  k1Mb,  // 0x7FF00000..0x7FFFFFFF
};
constexpr std::uint32_t kFlashBase2Mb = 0x7FE00000;
constexpr std::uint32_t kFlashSize2Mb = 0x200000;
constexpr std::uint32_t kFlashBase1Mb = 0x7FF00000;
constexpr std::uint32_t kFlashSize1Mb = 0x100000;
constexpr std::uint8_t kFlashErased = 0xFF;  // what an erased flash cell reads

// Control registers: 32-bit words, byte-addressable, least significant byte first.
constexpr std::uint32_t kRegisterBytes = 4;
constexpr std::uint32_t kRegCpuCheck = 0x3000;      // read-only; the tool reads it to see a CPU
constexpr std::uint32_t kRegCpuControl = 0x3004;    // reads give what was last written
constexpr std::uint32_t kRegStartControl = 0x308C;  // written before the CPU is restarted
constexpr std::uint32_t kRegEmiConfig = 0x2030;     // external memory interface timing
constexpr std::uint32_t kRegJtiptr = 0x3080;        // trap instruction pointer; read-only here

// Never zero, and four different bytes, so a word assembled in the wrong byte order shows.
constexpr std::uint32_t kCpuCheckValue = 0x13A0F501;
// Written to the control word, it stops the CPU so the debugger can own the memory.
constexpr std::uint32_t kCpuControlHalt = 0x80000000;
// JTiptr until a trap handler runs: outside the trap area, so a start check fails.
constexpr std::uint32_t kJtiptrNoTrap = 0x00000000;

}  // namespace sim
