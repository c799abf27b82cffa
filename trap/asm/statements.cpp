#include "trap/asm/statements.h"

#include <algorithm>
#include <array>
#include <utility>

namespace st20asm {
namespace {

using Kind = Statement::Kind;

// How many operands a directive takes.
enum class Operands { kOne, kList, kNames, kEqu };

struct Directive {
  std::string_view word;
  Kind kind;
  Operands operands;
};

constexpr std::array<Directive, 10> kDirectives{{
    {".base", Kind::kBase, Operands::kOne},
    {".equ", Kind::kEqu, Operands::kEqu},
    {".word", Kind::kWord, Operands::kList},
    {".byte", Kind::kByte, Operands::kList},
    {".align", Kind::kAlign, Operands::kOne},
    {".space", Kind::kSpace, Operands::kOne},
    {".org", Kind::kOrg, Operands::kOne},
    {".export", Kind::kExport, Operands::kNames},
    {".room", Kind::kRoom, Operands::kOne},
    {".needs", Kind::kNeeds, Operands::kOne},
}};

class LineReader {
 public:
  explicit LineReader(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  const Token& Peek(std::size_t ahead = 0) const {
    return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
  }
  bool AtEnd() const { return Peek().kind == Token::Kind::kEnd; }
  bool IsOperator(std::string_view text, std::size_t ahead = 0) const {
    return Peek(ahead).kind == Token::Kind::kOperator && Peek(ahead).text == text;
  }
  const Token& Next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

  Name ReadName(std::string_view what) {
    const Token& token = Peek();
    if (token.kind != Token::Kind::kName)
      throw SourceError{token.column, std::string(what) + " expected"};
    ++pos_;
    return {token.text, token.column};
  }
  void ReadComma() {
    if (!IsOperator(",")) throw SourceError{Peek().column, "',' expected"};
    ++pos_;
  }
  Expression ReadExpression() { return Expression::Parse(tokens_, pos_); }
  std::vector<Expression> ReadList() {
    std::vector<Expression> list{ReadExpression()};
    while (IsOperator(",")) {
      ++pos_;
      list.push_back(ReadExpression());
    }
    return list;
  }
  void ExpectEnd() const {
    if (AtEnd()) return;
    const Token& token = Peek();
    throw SourceError{token.column, token.kind == Token::Kind::kNumber
                                        ? "unexpected number"
                                        : "unexpected '" + token.text + "'"};
  }

 private:
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
};

void ReadDirective(LineReader& reader, Statement& statement) {
  const Token& word = reader.Next();
  statement.column = word.column;
  statement.word = word.text;
  const Directive* directive = nullptr;
  for (const Directive& candidate : kDirectives) {
    if (candidate.word == word.text) directive = &candidate;
  }
  if (directive == nullptr) throw SourceError{word.column, "unknown directive '" + word.text + "'"};
  statement.kind = directive->kind;
  switch (directive->operands) {
    case Operands::kOne:
      statement.operands.push_back(reader.ReadExpression());
      break;
    case Operands::kList:
      statement.operands = reader.ReadList();
      break;
    case Operands::kNames:
      statement.names.push_back(reader.ReadName("a name to export"));
      while (reader.IsOperator(",")) {
        reader.ReadComma();
        statement.names.push_back(reader.ReadName("a name to export"));
      }
      break;
    case Operands::kEqu:
      if (statement.names.empty()) {
        statement.names.push_back(reader.ReadName("the symbol's name"));
        reader.ReadComma();
      }
      statement.operands.push_back(reader.ReadExpression());
      break;
  }
}

void ReadInstruction(LineReader& reader, Statement& statement) {
  const Token& word = reader.Next();
  statement.kind = Kind::kInstruction;
  statement.column = word.column;
  statement.word = word.text;
  const auto instruction = FindInstruction(word.text);
  if (!instruction) throw SourceError{word.column, "unknown mnemonic '" + word.text + "'"};
  statement.instruction = *instruction;
  if (instruction->kind == Instruction::Kind::kSecondary) {
    if (!reader.AtEnd()) {
      throw SourceError{reader.Peek().column, "'" + word.text + "' takes no operand"};
    }
    return;
  }
  if (reader.AtEnd())
    throw SourceError{reader.Peek().column, "'" + word.text + "' needs an operand"};
  statement.operands.push_back(reader.ReadExpression());
}

}  // namespace

Statement ParseStatement(std::string_view text, int line) {
  Statement statement;
  statement.line = line;
  LineReader reader(Tokenize(text));
  while (reader.Peek().kind == Token::Kind::kName && reader.IsOperator(":", 1)) {
    statement.labels.push_back(reader.ReadName("a label"));
    reader.Next();
  }
  // NAME .equ expr: the symbol's name before the directive.
  if (reader.Peek().kind == Token::Kind::kName && reader.Peek(1).kind == Token::Kind::kDirective &&
      reader.Peek(1).text == ".equ") {
    statement.names.push_back(reader.ReadName("the symbol's name"));
  }
  if (reader.Peek().kind == Token::Kind::kDirective) {
    ReadDirective(reader, statement);
  } else if (reader.Peek().kind == Token::Kind::kName) {
    ReadInstruction(reader, statement);
  } else if (!reader.AtEnd()) {
    throw SourceError{reader.Peek().column, "a label, mnemonic or directive expected"};
  }
  reader.ExpectEnd();
  return statement;
}

}  // namespace st20asm
