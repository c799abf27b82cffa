// The assembler: ST20 C2/C4 source in, the image and its exported symbols out. Labels are
// absolute addresses from `.base` on; primaries get the shortest prefix sequence for their
// operand, and those whose operand depends on the layout (j, cj, call, any label) are sized
// by repeated passes in which a size only grows, so that the sizing settles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace st20asm {

// A fault of the source, at its line and column (both from 1).
struct Diagnostic {
  int line = 0;
  int column = 0;
  std::string message;
};

// An `.export`: a label as its offset from `.base`, a symbol of `.equ` as its value.
struct Export {
  std::string name;
  std::uint32_t value = 0;
};

struct Assembly {
  std::vector<std::uint8_t> image;  // empty when there are errors
  std::vector<Export> exports;      // in the order of the source
  std::vector<Diagnostic> errors;   // every fault found, by line; empty on success
  bool ok() const { return errors.empty(); }
};

// Refuses, with a diagnostic each: an unknown mnemonic or directive, a malformed line, an
// operand outside its range (beyond the 32-bit word, a .byte outside -128..255, an operand on
// a secondary), a name defined twice or never, code or data that runs past an `.org`, and
// `.needs` beyond what `.room` and the gap connect leaves hold.
Assembly Assemble(std::string_view source);

// "FILE:LINE:COLUMN: error: MESSAGE", as compilers print it.
std::string FormatDiagnostic(std::string_view file, const Diagnostic& diagnostic);

}  // namespace st20asm
