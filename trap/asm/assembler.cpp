#include "trap/asm/assembler.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "trap/asm/prefix.h"
#include "trap/asm/statements.h"

namespace st20asm {
namespace {

using Kind = Statement::Kind;

// A 32-bit word, read as signed or as unsigned: 0x80000140 and -0x7FFFFEC0 are one operand.
constexpr std::int64_t kWordLowest = -0x80000000LL;
constexpr std::int64_t kWordHighest = 0xFFFFFFFFLL;
constexpr std::int64_t kByteLowest = -0x80;
constexpr std::int64_t kByteHighest = 0xFF;
// Connect sets the workspace pointer W to 0x80000140 + len - (len & 3) + 8: the handler may
// use the image's last bytes (.room) and these below W.
constexpr std::int64_t kConnectGap = 8;
// No handler comes near it: a mistyped .space or .org must not allocate gigabytes.
constexpr std::int64_t kLargestImage = std::int64_t{1} << 24;
// The header names the image's size so.
constexpr std::string_view kImageSizeName = "kImageSize";

std::string Hex(std::int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%s0x%llX", value < 0 ? "-" : "",
                static_cast<unsigned long long>(value < 0 ? -value : value));
  return text;
}

bool Emits(Kind kind) {
  return kind == Kind::kInstruction || kind == Kind::kWord || kind == Kind::kByte ||
         kind == Kind::kAlign || kind == Kind::kSpace || kind == Kind::kOrg;
}

bool TakesConstant(Kind kind) {
  return kind == Kind::kBase || kind == Kind::kAlign || kind == Kind::kSpace ||
         kind == Kind::kOrg || kind == Kind::kRoom || kind == Kind::kNeeds;
}

std::uint32_t Word(std::int64_t value, int column) {
  if (value < kWordLowest || value > kWordHighest) {
    throw SourceError{column, "the value " + Hex(value) + " does not fit a 32-bit word"};
  }
  return static_cast<std::uint32_t>(value);
}

struct Symbol {
  bool label = false;  // else a symbol of .equ
  std::size_t statement = 0;
};

class Assembler {
 public:
  Assembly Run(std::string_view source) {
    Parse(source);
    if (errors_.empty()) DefineSymbols();
    if (errors_.empty()) CheckOrder();
    if (errors_.empty()) EvaluateConstants();
    if (errors_.empty()) {
      SizeInstructions();
      Emit();
    }
    if (errors_.empty()) CollectExports();
    if (errors_.empty()) CheckRoom();
    std::stable_sort(errors_.begin(), errors_.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
    assembly_.errors = errors_;
    if (!assembly_.ok()) {
      assembly_.image.clear();
      assembly_.exports.clear();
    }
    return assembly_;
  }

 private:
  void Error(int line, const SourceError& error) {
    errors_.push_back({line, error.column, error.message});
  }

  void Parse(std::string_view source) {
    int line = 0;
    while (!source.empty()) {
      ++line;
      const std::size_t end = std::min(source.find('\n'), source.size());
      std::string_view text = source.substr(0, end);
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      source.remove_prefix(std::min(end + 1, source.size()));
      try {
        statements_.push_back(ParseStatement(text, line));
      } catch (const SourceError& error) {
        Error(line, error);
      }
    }
  }

  void Define(const Name& name, Symbol symbol, int line) {
    const auto [place, added] = symbols_.emplace(name.text, symbol);
    if (!added) {
      Error(line,
            {name.column, "'" + name.text + "' is defined twice (first on line " +
                              std::to_string(statements_[place->second.statement].line) + ")"});
    }
  }

  void DefineSymbols() {
    for (std::size_t i = 0; i < statements_.size(); ++i) {
      const Statement& statement = statements_[i];
      for (const Name& label : statement.labels) Define(label, {true, i}, statement.line);
      if (statement.kind == Kind::kEqu) Define(statement.names[0], {false, i}, statement.line);
    }
  }

  // .base before anything is placed; nothing placed after .room, whose bytes end the image.
  void CheckOrder() {
    bool placed = false;
    bool based = false;
    bool roomed = false;
    for (const Statement& statement : statements_) {
      if (statement.kind == Kind::kBase) {
        if (based) Error(statement.line, {statement.column, ".base is given twice"});
        if (placed)
          Error(statement.line,
                {statement.column, ".base must come before the first instruction or data"});
        based = true;
      } else if (statement.kind == Kind::kRoom) {
        if (roomed) Error(statement.line, {statement.column, ".room is given twice"});
        roomed = true;
      } else if (Emits(statement.kind)) {
        placed = true;
        if (roomed) {
          Error(statement.line,
                {statement.column, "nothing may follow .room: its bytes end the image"});
        }
      }
    }
  }

  void EvaluateConstants() {
    constants_.assign(statements_.size(), 0);
    for (std::size_t i = 0; i < statements_.size(); ++i) {
      Statement& statement = statements_[i];
      if (!TakesConstant(statement.kind)) continue;
      const Expression& operand = statement.operands[0];
      try {
        const std::int64_t value = Evaluate(operand, false);
        if (statement.kind == Kind::kBase) {
          base_ = Word(value, operand.column());
        } else {
          const std::int64_t lowest = statement.kind == Kind::kAlign ? 1 : 0;
          if (value < lowest || value > kLargestImage) {
            throw SourceError{operand.column(), statement.word + " takes " +
                                                    std::to_string(lowest) + ".." +
                                                    Hex(kLargestImage) + ", not " + Hex(value)};
          }
          if (statement.kind == Kind::kRoom) room_ = value;
        }
        constants_[i] = value;
      } catch (const SourceError& error) {
        Error(statement.line, error);
      }
    }
  }

  std::int64_t Evaluate(const Expression& expression, bool labels) {
    return expression.Evaluate([this, labels](const std::string& name, int column) {
      return Value(name, column, labels);
    });
  }

  std::int64_t Value(const std::string& name, int column, bool labels) {
    const auto found = symbols_.find(name);
    if (found == symbols_.end()) throw SourceError{column, "'" + name + "' is not defined"};
    const Symbol& symbol = found->second;
    if (symbol.label) {
      if (!labels) {
        throw SourceError{column,
                          "'" + name + "' is a label: this value must not depend on the layout"};
      }
      return base_ + offsets_[symbol.statement];
    }
    if (std::find(evaluating_.begin(), evaluating_.end(), name) != evaluating_.end()) {
      throw SourceError{column, "'" + name + "' is defined in terms of itself"};
    }
    evaluating_.push_back(name);
    try {
      const std::int64_t value = Evaluate(statements_[symbol.statement].operands[0], labels);
      evaluating_.pop_back();
      return value;
    } catch (const SourceError& error) {
      evaluating_.pop_back();
      throw SourceError{column, "in '" + name + "': " + error.message};
    }
  }

  // The instruction data value of the primary at `i` under the current layout; for j, cj and
  // call the offset from the end of the instruction to the target.
  std::uint32_t Operand(std::size_t i) {
    const Statement& statement = statements_[i];
    const Expression& operand = statement.operands[0];
    const std::uint32_t value = Word(Evaluate(operand, true), operand.column());
    if (statement.instruction.kind != Instruction::Kind::kRelative) return value;
    const auto end =
        static_cast<std::uint32_t>(base_ + offsets_[i] + static_cast<std::int64_t>(sizes_[i]));
    return value - end;  // modulo 2^32, as the processor adds it to the instruction pointer
  }

  // Offsets of every statement under the current sizes; with `report`, the .org overruns.
  void Layout(bool report) {
    offsets_.assign(statements_.size() + 1, 0);
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < statements_.size(); ++i) {
      const Statement& statement = statements_[i];
      offsets_[i] = offset;
      switch (statement.kind) {
        case Kind::kInstruction:
          offset += static_cast<std::int64_t>(sizes_[i]);
          break;
        case Kind::kWord:
          offset += 4 * static_cast<std::int64_t>(statement.operands.size());
          break;
        case Kind::kByte:
          offset += static_cast<std::int64_t>(statement.operands.size());
          break;
        case Kind::kAlign:
          // Of the address: word loads and stores want it, whatever the base.
          offset += (constants_[i] - (base_ + offset) % constants_[i]) % constants_[i];
          break;
        case Kind::kSpace:
        case Kind::kRoom:
          offset += constants_[i];
          break;
        case Kind::kOrg:
          if (offset > constants_[i]) {
            if (report) {
              Error(statement.line, {statement.operands[0].column(),
                                     "the image overruns the fixed offset " + Hex(constants_[i]) +
                                         " of this .org: it already reaches " + Hex(offset)});
            }
          } else {
            offset = constants_[i];
          }
          break;
        default:
          break;
      }
    }
    offsets_.back() = offset;
  }

  // The manual's sizing with sizes that only grow: from one byte each, every primary gets the
  // length its operand needs under the current layout, until no length changes. Growing only,
  // it ends even where .align or .org would make a shrinking one oscillate.
  void SizeInstructions() {
    sizes_.assign(statements_.size(), 0);
    for (std::size_t i = 0; i < statements_.size(); ++i) {
      const Statement& statement = statements_[i];
      if (statement.kind != Kind::kInstruction) continue;
      sizes_[i] =
          statement.instruction.kind == Instruction::Kind::kSecondary
              ? Encode(Function::kOpr, static_cast<std::uint32_t>(statement.instruction.operation))
                    .size()
              : 1;
    }
    for (bool grew = true; grew;) {
      Layout(false);
      grew = false;
      for (std::size_t i = 0; i < statements_.size(); ++i) {
        const Statement& statement = statements_[i];
        if (statement.kind != Kind::kInstruction ||
            statement.instruction.kind == Instruction::Kind::kSecondary) {
          continue;
        }
        try {
          const std::size_t needed = ShortestLength(Operand(i));
          if (needed > sizes_[i]) {
            sizes_[i] = needed;
            grew = true;
          }
        } catch (const SourceError&) {
          // Reported once, when the bytes are made.
        }
      }
    }
    Layout(true);
  }

  void Emit() {
    std::vector<std::uint8_t>& image = assembly_.image;
    for (std::size_t i = 0; i < statements_.size(); ++i) {
      const Statement& statement = statements_[i];
      try {
        switch (statement.kind) {
          case Kind::kInstruction: {
            const Instruction& instruction = statement.instruction;
            const std::vector<std::uint8_t> bytes =
                instruction.kind == Instruction::Kind::kSecondary
                    ? Encode(Function::kOpr, static_cast<std::uint32_t>(instruction.operation))
                    : Encode(instruction.function, Operand(i), sizes_[i]);
            image.insert(image.end(), bytes.begin(), bytes.end());
            break;
          }
          case Kind::kWord:
            for (const Expression& operand : statement.operands) {
              const std::uint32_t word = Word(Evaluate(operand, true), operand.column());
              for (int shift = 0; shift < 32; shift += 8)
                image.push_back(static_cast<std::uint8_t>(word >> shift));
            }
            break;
          case Kind::kByte:
            for (const Expression& operand : statement.operands) {
              const std::int64_t value = Evaluate(operand, true);
              if (value < kByteLowest || value > kByteHighest) {
                throw SourceError{operand.column(),
                                  "the value " + Hex(value) + " does not fit a byte (-128..255)"};
              }
              image.push_back(static_cast<std::uint8_t>(value));
            }
            break;
          default:
            break;
        }
      } catch (const SourceError& error) {
        Error(statement.line, error);
      }
      // Padding of .align, .space, .org and .room; and where a statement failed, its place.
      const auto next = static_cast<std::size_t>(offsets_[i + 1]);
      if (image.size() < next) image.resize(next, 0);
    }
  }

  void CollectExports() {
    for (const Statement& statement : statements_) {
      if (statement.kind != Kind::kExport) continue;
      for (const Name& name : statement.names) {
        try {
          if (name.text == kImageSizeName) {
            throw SourceError{name.column,
                              "'" + name.text + "' is the header's name for the image size"};
          }
          const auto found = symbols_.find(name.text);
          if (found == symbols_.end())
            throw SourceError{name.column, "'" + name.text + "' is not defined"};
          const bool twice = std::any_of(assembly_.exports.begin(), assembly_.exports.end(),
                                         [&name](const Export& e) { return e.name == name.text; });
          if (twice) throw SourceError{name.column, "'" + name.text + "' is exported twice"};
          const std::uint32_t value =
              found->second.label ? static_cast<std::uint32_t>(offsets_[found->second.statement])
                                  : Word(Value(name.text, name.column, true), name.column);
          assembly_.exports.push_back({name.text, value});
        } catch (const SourceError& error) {
          Error(statement.line, error);
        }
      }
    }
  }

  // The handler's stack and variables lie below W: in .room, and the gap connect leaves after
  // the image's last whole word.
  void CheckRoom() {
    const auto length = static_cast<std::int64_t>(assembly_.image.size());
    const std::int64_t free = room_ + kConnectGap - (length & 3);
    for (std::size_t i = 0; i < statements_.size(); ++i) {
      const Statement& statement = statements_[i];
      if (statement.kind != Kind::kNeeds || constants_[i] <= free) continue;
      Error(statement.line, {statement.operands[0].column(),
                             "the handler needs " + std::to_string(constants_[i]) +
                                 " bytes below its workspace, but only " + std::to_string(free) +
                                 " are free (.room " + std::to_string(room_) + " and the " +
                                 std::to_string(kConnectGap - (length & 3)) +
                                 " bytes connect leaves): raise .room"});
    }
  }

  std::vector<Statement> statements_;
  std::map<std::string, Symbol> symbols_;
  std::vector<std::int64_t> constants_;  // per statement: its operand, for those of TakesConstant
  std::vector<std::size_t> sizes_;       // per statement: an instruction's length
  std::vector<std::int64_t> offsets_;    // per statement, and one for the end
  std::int64_t base_ = 0;
  std::int64_t room_ = 0;
  std::vector<std::string> evaluating_;  // symbols of .equ being evaluated, against cycles
  std::vector<Diagnostic> errors_;
  Assembly assembly_;
};

}  // namespace

Assembly Assemble(std::string_view source) {
  return Assembler().Run(source);
}

std::string FormatDiagnostic(std::string_view file, const Diagnostic& diagnostic) {
  return std::string(file) + ":" + std::to_string(diagnostic.line) + ":" +
         std::to_string(diagnostic.column) + ": error: " + diagnostic.message;
}

}  // namespace st20asm
