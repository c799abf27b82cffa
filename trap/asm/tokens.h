// One source line as tokens: names, directives (".word"), numbers and operators. A ';' ends
// the line's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace st20asm {

// A fault in the source, at a column (from 1) of its line.
struct SourceError {
  int column = 0;
  std::string message;
};

struct Token {
  enum class Kind {
    kName,       // a label, symbol or mnemonic: a letter or '_', then letters, digits, '_'
    kDirective,  // '.' and a name
    kNumber,     // 17, #987 (hex as the manual writes it), 0x987, 'Q'
    kOperator,   // + - * / & | ~ << >> ( ) , :
    kEnd,
  };
  Kind kind = Kind::kEnd;
  std::string text;         // as written, for names, directives and operators
  std::int64_t number = 0;  // kNumber: 0..0xFFFFFFFF
  int column = 0;
};

// The tokens of `line`, the last of them kEnd. Throws SourceError for a character that starts
// no token and for a number that is malformed or larger than 32 bits.
std::vector<Token> Tokenize(std::string_view line);

}  // namespace st20asm
