// The ST20 C2/C4 instruction encoding the board's CPU decodes, from the instruction-set
// manual: an instruction byte is a function code (high nibble) and a data nibble (low).
// pfix and nfix build the instruction data value (Oreg); opr executes the secondary
// operation Oreg names. Each operation code below is checked against the manual's text, the
// bytes it gives beside it; negative codes are the ones reached through nfix.
#pragma once

#include <cstdint>

namespace sim::st20 {

inline constexpr unsigned kFunctionShift = 4;
inline constexpr std::uint8_t kDataMask = 0x0F;

// Primary instructions ("Function N" in the manual).
enum class Function : std::uint8_t {
  kJ = 0x0,
  kLdlp = 0x1,
  kPfix = 0x2,  // ldc 17 = pfix 1; ldc 1 = 21 41
  kLdnl = 0x3,
  kLdc = 0x4,
  kLdnlp = 0x5,
  kNfix = 0x6,  // the one function code no other primary takes; nop = 63 F0 uses it
  kLdl = 0x7,
  kAdc = 0x8,
  kCall = 0x9,
  kCj = 0xA,
  kAjw = 0xB,
  kEqc = 0xC,
  kStl = 0xD,
  kStnl = 0xE,
  kOpr = 0xF,  // add = opr 5 = F5
};

// Secondary operation codes: the value Oreg holds when opr executes.
enum class Operation : std::uint32_t {
  kRev = 0x00,          // F0
  kLb = 0x01,           // F1
  kBsub = 0x02,         // F2
  kDiff = 0x04,         // F4
  kAdd = 0x05,          // F5
  kGcall = 0x06,        // F6
  kProd = 0x08,         // F8
  kGt = 0x09,           // F9
  kWsub = 0x0A,         // FA
  kSub = 0x0C,          // FC
  kCsub0 = 0x13,        // 21 F3
  kLdpi = 0x1B,         // 21 FB
  kRem = 0x1F,          // 21 FF
  kRet = 0x20,          // 22 F0
  kLend = 0x21,         // 22 F1
  kDiv = 0x2C,          // 22 FC
  kNot = 0x32,          // 23 F2
  kXor = 0x33,          // 23 F3
  kBcnt = 0x34,         // 23 F4
  kXword = 0x3A,        // 23 FA
  kSb = 0x3B,           // 23 FB
  kGajw = 0x3C,         // 23 FC
  kWcnt = 0x3F,         // 23 FF
  kShr = 0x40,          // 24 F0
  kShl = 0x41,          // 24 F1
  kMint = 0x42,         // 24 F2
  kAnd = 0x46,          // 24 F6
  kMove = 0x4A,         // 24 FA
  kOr = 0x4B,           // 24 FB
  kCcnt1 = 0x4D,        // 24 FD
  kSum = 0x52,          // 25 F2
  kMul = 0x53,          // 25 F3
  kCword = 0x56,        // 25 F6
  kDup = 0x5A,          // 25 FA
  kGtu = 0x5F,          // 25 FF
  kCrcword = 0x74,      // 27 F4
  kCrcbyte = 0x75,      // 27 F5
  kBitrevword = 0x77,   // 27 F7
  kBitrevnbits = 0x78,  // 27 F8
  kWsubdb = 0x81,       // 28 F1
  kSs = 0xC8,           // 2C F8
  kLs = 0xCA,           // 2C FA
  kXsword = 0xF8,       // 2F F8
  kNop = 0xFFFFFFC0,    // 63 F0: nfix 3 gives ~3 << 4
};

}  // namespace sim::st20
