// Operand expressions: numbers, names (labels and .equ symbols), parentheses and, binding as
// in C, unary - and ~, then * /, + -, << >>, &, |. Evaluated in 64-bit signed arithmetic, so
// that an operand outside the 32-bit word can be told from one inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "trap/asm/tokens.h"

namespace st20asm {

class Expression {
 public:
  // The value of a name, or a SourceError thrown (a name not defined, a label where only a
  // constant will do).
  using Lookup = std::function<std::int64_t(const std::string& name, int column)>;

  // Reads an expression from tokens[pos] on, leaving pos at the first token after it. Throws
  // SourceError where no expression is.
  static Expression Parse(const std::vector<Token>& tokens, std::size_t& pos);

  // Throws SourceError from `lookup`, for a division by zero, a shift by a negative count or
  // by 64 or more, and a result beyond 64 bits.
  std::int64_t Evaluate(const Lookup& lookup) const;

  // Where the expression begins on its line.
  int column() const { return column_; }

 private:
  enum class Op {
    kNumber,
    kName,
    kNegate,
    kNot,
    kAdd,
    kSubtract,
    kMultiply,
    kDivide,
    kAnd,
    kOr,
    kShiftLeft,
    kShiftRight
  };
  struct Node {
    Op op = Op::kNumber;
    std::int64_t number = 0;
    std::string name;
    std::size_t left = 0;
    std::size_t right = 0;
    int column = 0;
  };
  class Parser;

  std::int64_t EvaluateNode(std::size_t index, const Lookup& lookup) const;

  std::vector<Node> nodes_;
  std::size_t root_ = 0;
  int column_ = 0;
};

}  // namespace st20asm
