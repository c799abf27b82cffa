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
  k1Mb,  // 0x7FF00000..0x7FFFFFFF; below it, down to 0x7FE00000, the bus floats to 0xFF
  // A 1 MB chip whose address line A20 the board does not decode: it answers at
  // 0x7FF00000..0x7FFFFFFF and again, the same bytes, at 0x7FE00000..0x7FEFFFFF.
  k1MbSeenTwice,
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
// The JTiptr values a host takes for a running trap handler.
constexpr std::uint32_t kJtiptrTrapLowest = 0x80000101;
constexpr std::uint32_t kJtiptrTrapHighest = 0x800002FF;
// The memory interface setting the trap handler needs before it touches the flash.
constexpr std::uint32_t kEmiTrapSetting = 0x16D1;

// --- The trap handler in RAM ---

// The low RAM words the CPU keeps its queue and link channel words in. Before a start they
// must all hold kTrapAreaClear, "no process", or the restarted CPU runs off into garbage.
constexpr std::uint32_t kTrapAreaBase = kRamBase;
constexpr std::uint32_t kTrapAreaWords = 80;
constexpr std::uint32_t kTrapAreaClear = 0x80000000;
constexpr std::uint32_t kWordBytes = 4;  // the CPU's word, least significant byte first
// Where the host loads the trap handler's image: right above the trap area, 0x80000140.
constexpr std::uint32_t kTrapLoadAddress = kTrapAreaBase + kTrapAreaWords * kWordBytes;
// The two words of the trap area the CPU restarts from: its workspace pointer (where the
// mailbox lies) and its instruction pointer (where the image starts).
constexpr std::uint32_t kTrapWptrAddress = 0x80000048;
constexpr std::uint32_t kTrapIptrAddress = 0x8000004C;
// The workspace starts this many bytes past the image's length rounded down to a word.
constexpr std::uint32_t kTrapWptrGap = 8;

// The mailbox at the workspace pointer: byte offsets of its words.
constexpr std::uint32_t kMailboxCommand = 0;
constexpr std::uint32_t kMailboxDest = 4;    // program: first flash address
constexpr std::uint32_t kMailboxSource = 8;  // program: where the data is, the buffer
constexpr std::uint32_t kMailboxLength = 12;
constexpr std::uint32_t kMailboxBase = 16;    // the flash window: kTrapWindow1Mb or kTrapWindow2Mb
constexpr std::uint32_t kMailboxBuffer = 28;  // the words from +20 to here are unused
constexpr std::uint32_t kTrapMaxLength = 4096;  // the buffer's size, the longest program

// Command words. The trap handler sets kTrapCommandDone in the command word once it has
// carried the command out; the host's commands have it clear.
constexpr std::uint32_t kTrapCommandProgram = 0x100;  // new flash byte = old AND data
constexpr std::uint32_t kTrapCommandErase = 0x400;    // the whole window to kFlashErased
constexpr std::uint32_t kTrapCommandDone = 0x1;

// The windows Base names: each runs from there to the end of the flash, kRamBase.
constexpr std::uint32_t kTrapWindow1Mb = kFlashBase1Mb;
constexpr std::uint32_t kTrapWindow2Mb = kFlashBase2Mb;

}  // namespace sim
