// One source line read as a statement: its labels, then an instruction or a directive with
// its operands. The syntax:
//   label:                      a label, alone or before a statement
//   NAME .equ expr              or  .equ NAME, expr
//   mnemonic [expr]             a primary takes one operand, a secondary none
//   .base / .align / .space / .org / .room / .needs  expr
//   .word expr, ...    .byte expr, ...    .export NAME, ...
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "trap/asm/expression.h"
#include "trap/asm/instruction_set.h"

namespace st20asm {

struct Name {
  std::string text;
  int column = 0;
};

struct Statement {
  enum class Kind {
    kNone,  // labels and comments only
    kInstruction,
    kBase,
    kEqu,
    kWord,
    kByte,
    kAlign,
    kSpace,
    kOrg,
    kExport,
    kRoom,
    kNeeds,
  };
  int line = 0;
  std::vector<Name> labels;
  Kind kind = Kind::kNone;
  int column = 0;    // of the mnemonic or directive
  std::string word;  // the mnemonic or directive as written
  Instruction instruction{};
  std::vector<Name> names;  // the .equ symbol; the exported names
  std::vector<Expression> operands;
};

// Throws SourceError for a line that is no statement: an unknown mnemonic or directive, an
// operand where none is taken, a missing or extra one, stray text.
Statement ParseStatement(std::string_view text, int line);

}  // namespace st20asm
