#include "trap/asm/tokens.h"

#include <cctype>

namespace st20asm {
namespace {

constexpr std::int64_t kLargestNumber = 0xFFFFFFFF;

bool IsNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsNamePart(char c) {
  return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Digits of `radix` from `pos`; the number ends at the first character that is no name part.
std::int64_t ReadDigits(std::string_view line, std::size_t& pos, int radix, int column) {
  const std::size_t start = pos;
  std::int64_t value = 0;
  while (pos < line.size() && IsNamePart(line[pos])) {
    const int digit = DigitValue(line[pos]);
    if (digit >= radix) {
      throw SourceError{
          column, "malformed number '" + std::string(line.substr(start, pos - start + 1)) + "'"};
    }
    value = value * radix + digit;
    if (value > kLargestNumber) throw SourceError{column, "number larger than 32 bits"};
    ++pos;
  }
  if (pos == start) throw SourceError{column, "a number needs digits"};
  return value;
}

}  // namespace

std::vector<Token> Tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const char c = line[pos];
    const int column = static_cast<int>(pos) + 1;
    if (c == ';') break;
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++pos;
      continue;
    }
    Token token;
    token.column = column;
    if (IsNameStart(c) || (c == '.' && pos + 1 < line.size() && IsNameStart(line[pos + 1]))) {
      token.kind = c == '.' ? Token::Kind::kDirective : Token::Kind::kName;
      const std::size_t start = pos++;
      while (pos < line.size() && IsNamePart(line[pos])) ++pos;
      token.text = line.substr(start, pos - start);
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '#') {
      token.kind = Token::Kind::kNumber;
      if (c == '#') {
        ++pos;
        token.number = ReadDigits(line, pos, 16, column);
      } else if (c == '0' && pos + 1 < line.size() &&
                 (line[pos + 1] == 'x' || line[pos + 1] == 'X')) {
        pos += 2;
        token.number = ReadDigits(line, pos, 16, column);
      } else {
        token.number = ReadDigits(line, pos, 10, column);
      }
    } else if (c == '\'') {
      // A character constant, for the bytes a chip answers with ('Q', 'R', 'Y').
      if (pos + 2 >= line.size() || line[pos + 2] != '\'') {
        throw SourceError{column, "a character constant is one character between quotes"};
      }
      token.kind = Token::Kind::kNumber;
      token.number = static_cast<unsigned char>(line[pos + 1]);
      pos += 3;
    } else if ((c == '<' || c == '>') && pos + 1 < line.size() && line[pos + 1] == c) {
      token.kind = Token::Kind::kOperator;
      token.text = line.substr(pos, 2);
      pos += 2;
    } else if (std::string_view("+-*/&|~(),:").find(c) != std::string_view::npos) {
      token.kind = Token::Kind::kOperator;
      token.text = std::string(1, c);
      ++pos;
    } else {
      throw SourceError{column, std::string("unexpected character '") + c + "'"};
    }
    tokens.push_back(std::move(token));
  }
  tokens.push_back(Token{Token::Kind::kEnd, "", 0, static_cast<int>(pos) + 1});
  return tokens;
}

}  // namespace st20asm
