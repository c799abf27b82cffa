#include "trap/asm/instruction_set.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace st20asm {
namespace {

struct Entry {
  std::string_view mnemonic;
  Instruction instruction;
};

constexpr Entry Primary(std::string_view mnemonic, Function function) {
  return {mnemonic, {Instruction::Kind::kPrimary, function}};
}
constexpr Entry Relative(std::string_view mnemonic, Function function) {
  return {mnemonic, {Instruction::Kind::kRelative, function}};
}
// `operation` is the instruction data value the manual's code builds before `opr`: "24 F6" is
// pfix 4; opr 6, so 0x46; "63 F0" is nfix 3; opr 0, so ~0x3 << 4, that is -0x40.
constexpr Entry Secondary(std::string_view mnemonic, std::int32_t operation) {
  return {mnemonic, {Instruction::Kind::kSecondary, Function::kOpr, operation}};
}

// Sorted by mnemonic, for the search; each code as the manual's page of the instruction gives
// it. The manual's text reads "25 FI" for taltwt (left out here): a 1 mistaken for an I.
constexpr auto kInstructions = std::to_array<Entry>({
    Primary("adc", Function::kAdc),
    Secondary("add", 0x05),  // F5
    Primary("ajw", Function::kAjw),
    Secondary("and", 0x46),          // 24 F6
    Secondary("bcnt", 0x34),         // 23 F4
    Secondary("bitcnt", 0x76),       // 27 F6
    Secondary("bitrevnbits", 0x78),  // 27 F8
    Secondary("bitrevword", 0x77),   // 27 F7
    Secondary("bsub", 0x02),         // F2
    Relative("call", Function::kCall),
    Secondary("cb", 0xBA),     // 2B FA
    Secondary("cbu", 0xBB),    // 2B FB
    Secondary("ccnt1", 0x4D),  // 24 FD
    Secondary("cir", 0xC7),    // 2C F7
    Secondary("ciru", 0xCC),   // 2C FC
    Relative("cj", Function::kCj),
    Secondary("clrhalterr", 0x57),  // 25 F7
    Secondary("crcbyte", 0x75),     // 27 F5
    Secondary("crcword", 0x74),     // 27 F4
    Secondary("cs", 0xFA),          // 2F FA
    Secondary("csngl", 0x4C),       // 24 FC
    Secondary("csu", 0xFB),         // 2F FB
    Secondary("csub0", 0x13),       // 21 F3
    Secondary("cword", 0x56),       // 25 F6
    Secondary("devlb", 0xF0),       // 2F F0
    Secondary("devls", 0xF2),       // 2F F2
    Secondary("devlw", 0xF4),       // 2F F4
    Secondary("devmove", -0x2C),    // 62 F4
    Secondary("devsb", 0xF1),       // 2F F1
    Secondary("devss", 0xF3),       // 2F F3
    Secondary("devsw", 0xF5),       // 2F F5
    Secondary("diff", 0x04),        // F4
    Secondary("div", 0x2C),         // 22 FC
    Secondary("dup", 0x5A),         // 25 FA
    Primary("eqc", Function::kEqc),
    Secondary("fmul", 0x72),      // 27 F2
    Secondary("gajw", 0x3C),      // 23 FC
    Secondary("gcall", 0x06),     // F6
    Secondary("gt", 0x09),        // F9
    Secondary("gtu", 0x5F),       // 25 FF
    Relative("j", Function::kJ),  // "jn" in the manual's text: j and its n run together
    Secondary("ladd", 0x16),      // 21 F6
    Secondary("lb", 0x01),        // F1
    Secondary("lbx", 0xB9),       // 2B F9
    Primary("ldc", Function::kLdc),
    Secondary("ldiff", 0x4F),  // 24 FF
    Secondary("ldiv", 0x1A),   // 21 FA
    Primary("ldl", Function::kLdl),
    Primary("ldlp", Function::kLdlp),
    Secondary("ldmemstartval", 0x7E),  // 27 FE
    Primary("ldnl", Function::kLdnl),
    Primary("ldnlp", Function::kLdnlp),
    Secondary("ldpi", 0x1B),           // 21 FB
    Secondary("ldpri", 0x1E),          // 21 FE
    Secondary("ldprodid", -0x84),      // 68 FC
    Secondary("lend", 0x21),           // 22 F1
    Secondary("lmul", 0x31),           // 23 F1
    Secondary("ls", 0xCA),             // 2C FA
    Secondary("lshl", 0x36),           // 23 F6
    Secondary("lshr", 0x35),           // 23 F5
    Secondary("lsub", 0x38),           // 23 F8
    Secondary("lsum", 0x37),           // 23 F7
    Secondary("lsx", 0xF9),            // 2F F9
    Secondary("mint", 0x42),           // 24 F2
    Secondary("move", 0x4A),           // 24 FA
    Secondary("move2dall", 0x5C),      // 25 FC
    Secondary("move2dinit", 0x5B),     // 25 FB
    Secondary("move2dnonzero", 0x5D),  // 25 FD
    Secondary("move2dzero", 0x5E),     // 25 FE
    Secondary("mul", 0x53),            // 25 F3
    Secondary("nop", -0x40),           // 63 F0
    Secondary("norm", 0x19),           // 21 F9
    Secondary("not", 0x32),            // 23 F2
    Secondary("or", 0x4B),             // 24 FB
    Secondary("pop", 0x79),            // 27 F9
    Secondary("prod", 0x08),           // F8
    Secondary("rem", 0x1F),            // 21 FF
    Secondary("ret", 0x20),            // 22 F0
    Secondary("rev", 0x00),            // F0
    Secondary("satadd", 0x68),         // 26 F8
    Secondary("satmul", 0x6A),         // 26 FA
    Secondary("satsub", 0x69),         // 26 F9
    Secondary("sb", 0x3B),             // 23 FB
    Secondary("seterr", 0x10),         // 21 F0
    Secondary("sethalterr", 0x58),     // 25 F8
    Secondary("shl", 0x41),            // 24 F1
    Secondary("shr", 0x40),            // 24 F0
    Secondary("slmul", 0x64),          // 26 F4
    Secondary("ss", 0xC8),             // 2C F8
    Secondary("ssub", 0xC1),           // 2C F1
    Primary("stl", Function::kStl),
    Primary("stnl", Function::kStnl),
    Secondary("stoperr", 0x55),      // 25 F5
    Secondary("sub", 0x0C),          // FC
    Secondary("sulmul", 0x65),       // 26 F5
    Secondary("sum", 0x52),          // 25 F2
    Secondary("testerr", 0x29),      // 22 F9
    Secondary("testhalterr", 0x59),  // 25 F9
    Secondary("testpranal", 0x2A),   // 22 FA
    Secondary("wcnt", 0x3F),         // 23 FF
    Secondary("wsub", 0x0A),         // FA
    Secondary("wsubdb", 0x81),       // 28 F1
    Secondary("xbword", 0xB8),       // 2B F8
    Secondary("xdble", 0x1D),        // 21 FD
    Secondary("xor", 0x33),          // 23 F3
    Secondary("xsword", 0xF8),       // 2F F8
    Secondary("xword", 0x3A),        // 23 FA
});

static_assert(std::is_sorted(kInstructions.begin(), kInstructions.end(),
                             [](const Entry& a, const Entry& b) {
                               return a.mnemonic < b.mnemonic;
                             }),
              "the search needs the table sorted by mnemonic");

}  // namespace

std::optional<Instruction> FindInstruction(std::string_view mnemonic) {
  const auto* found = std::lower_bound(
      std::begin(kInstructions), std::end(kInstructions), mnemonic,
      [](const Entry& entry, std::string_view wanted) { return entry.mnemonic < wanted; });
  if (found == std::end(kInstructions) || found->mnemonic != mnemonic) return std::nullopt;
  return found->instruction;
}

}  // namespace st20asm
