#include "trap/asm/expression.h"

#include <array>
#include <limits>
#include <string_view>
#include <utility>

namespace st20asm {

class Expression::Parser {
  struct BinaryOperator {
    std::string_view text;
    Op op;
    std::size_t level;
  };
  // As C binds them.
  static constexpr std::array<BinaryOperator, 8> kBinaryOperators{{
      {"|", Op::kOr, 0},
      {"&", Op::kAnd, 1},
      {"<<", Op::kShiftLeft, 2},
      {">>", Op::kShiftRight, 2},
      {"+", Op::kAdd, 3},
      {"-", Op::kSubtract, 3},
      {"*", Op::kMultiply, 4},
      {"/", Op::kDivide, 4},
  }};
  static constexpr std::size_t kUnaryLevel = 5;

 public:
  Parser(Expression& out, const std::vector<Token>& tokens, std::size_t& pos)
      : out_(out), tokens_(tokens), pos_(pos) {}

  // Binary operators of `level` and tighter ones; level 0 binds loosest.
  std::size_t Binary(std::size_t level) {
    if (level == kUnaryLevel) return Unary();
    std::size_t left = Binary(level + 1);
    for (;;) {
      const Token& token = tokens_[pos_];
      const BinaryOperator* match = nullptr;
      for (const BinaryOperator& candidate : kBinaryOperators) {
        if (candidate.level == level && token.kind == Token::Kind::kOperator &&
            token.text == candidate.text) {
          match = &candidate;
        }
      }
      if (match == nullptr) return left;
      ++pos_;
      const std::size_t right = Binary(level + 1);
      left = Add({match->op, 0, "", left, right, token.column});
    }
  }

 private:
  std::size_t Unary() {
    const Token& token = tokens_[pos_];
    if (token.kind == Token::Kind::kOperator && (token.text == "-" || token.text == "~")) {
      ++pos_;
      const std::size_t operand = Unary();
      return Add({token.text == "-" ? Op::kNegate : Op::kNot, 0, "", operand, 0, token.column});
    }
    if (token.kind == Token::Kind::kOperator && token.text == "+") {
      ++pos_;
      return Unary();
    }
    if (token.kind == Token::Kind::kNumber) {
      ++pos_;
      return Add({Op::kNumber, token.number, "", 0, 0, token.column});
    }
    if (token.kind == Token::Kind::kName) {
      ++pos_;
      return Add({Op::kName, 0, token.text, 0, 0, token.column});
    }
    if (token.kind == Token::Kind::kOperator && token.text == "(") {
      ++pos_;
      const std::size_t inner = Binary(0);
      if (tokens_[pos_].text != ")" || tokens_[pos_].kind != Token::Kind::kOperator) {
        throw SourceError{tokens_[pos_].column, "')' expected"};
      }
      ++pos_;
      return inner;
    }
    throw SourceError{token.column, token.kind == Token::Kind::kEnd
                                        ? "an expression is missing"
                                        : "an expression expected, not '" + token.text + "'"};
  }

  std::size_t Add(Node node) {
    out_.nodes_.push_back(std::move(node));
    return out_.nodes_.size() - 1;
  }

  Expression& out_;
  const std::vector<Token>& tokens_;
  std::size_t& pos_;
};

Expression Expression::Parse(const std::vector<Token>& tokens, std::size_t& pos) {
  Expression expression;
  expression.column_ = tokens[pos].column;
  expression.root_ = Parser(expression, tokens, pos).Binary(0);
  return expression;
}

std::int64_t Expression::Evaluate(const Lookup& lookup) const {
  return EvaluateNode(root_, lookup);
}

std::int64_t Expression::EvaluateNode(std::size_t index, const Lookup& lookup) const {
  const Node& node = nodes_[index];
  const auto overflow = [&node]() {
    return SourceError{node.column, "the expression overflows 64 bits"};
  };
  switch (node.op) {
    case Op::kNumber:
      return node.number;
    case Op::kName:
      return lookup(node.name, node.column);
    case Op::kNegate: {
      const std::int64_t value = EvaluateNode(node.left, lookup);
      if (value == std::numeric_limits<std::int64_t>::min()) throw overflow();
      return -value;
    }
    case Op::kNot:
      return ~EvaluateNode(node.left, lookup);
    default:
      break;
  }
  const std::int64_t a = EvaluateNode(node.left, lookup);
  const std::int64_t b = EvaluateNode(node.right, lookup);
  std::int64_t result = 0;
  switch (node.op) {
    case Op::kAdd:
      if (__builtin_add_overflow(a, b, &result)) throw overflow();
      return result;
    case Op::kSubtract:
      if (__builtin_sub_overflow(a, b, &result)) throw overflow();
      return result;
    case Op::kMultiply:
      if (__builtin_mul_overflow(a, b, &result)) throw overflow();
      return result;
    case Op::kDivide:
      if (b == 0) throw SourceError{node.column, "division by zero"};
      if (a == std::numeric_limits<std::int64_t>::min() && b == -1) throw overflow();
      return a / b;
    case Op::kAnd:
      return a & b;
    case Op::kOr:
      return a | b;
    case Op::kShiftLeft:
    case Op::kShiftRight:
      if (b < 0 || b > 63) throw SourceError{node.column, "a shift count must be 0..63"};
      return node.op == Op::kShiftLeft
                 ? static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << b)
                 : a >> b;
    default:
      return 0;
  }
}

}  // namespace st20asm
