// The ST20 C2/C4 instructions the assembler knows, by their manual mnemonics: a primary
// carries its operand in the low nibble of its last byte (prefixes build larger ones); a
// secondary is `opr` with its operation code as the operand.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace st20asm {

// Function codes of the instruction components: the high nibble of each byte.
enum class Function : std::uint8_t {
  kJ = 0x0,
  kLdlp = 0x1,
  kPfix = 0x2,
  kLdnl = 0x3,
  kLdc = 0x4,
  kLdnlp = 0x5,
  kNfix = 0x6,
  kLdl = 0x7,
  kAdc = 0x8,
  kCall = 0x9,
  kCj = 0xA,
  kAjw = 0xB,
  kEqc = 0xC,
  kStl = 0xD,
  kStnl = 0xE,
  kOpr = 0xF,
};

struct Instruction {
  enum class Kind {
    kPrimary,   // takes one operand: the value of `function`'s instruction data value
    kRelative,  // a primary whose operand is a target address, coded as an offset from the
                // end of the instruction (j, cj, call)
    kSecondary  // no operand: `opr` of `operation`
  };
  Kind kind;
  Function function;           // kOpr for a secondary
  std::int32_t operation = 0;  // the operation code of a secondary (negative for nfix ones)
};

// The instruction of a lower-case mnemonic; nothing for one the assembler does not know.
// Channels, timers, interrupts, scheduling, traps and floating point are left out: the
// handler must not use them.
std::optional<Instruction> FindInstruction(std::string_view mnemonic);

}  // namespace st20asm
