// Sources the assembler refuses, each with the line and column of the fault and a reason
// that names it; nothing is made of a refused source.
#include <gtest/gtest.h>

#include <string>

#include "tests/trap/assembled.h"

namespace {

using trap_testing::Diagnostics;

struct RefusalCase {
  const char* name;
  const char* source;
  int line;
  int column;
  const char* reason;  // a part of the message
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NamesTheFaultAndMakesNothing) {
  const RefusalCase& c = GetParam();
  const st20asm::Assembly assembly = st20asm::Assemble(c.source);
  ASSERT_FALSE(assembly.ok()) << c.source;
  EXPECT_TRUE(assembly.image.empty());
  EXPECT_TRUE(assembly.exports.empty());
  const st20asm::Diagnostic& first = assembly.errors.front();
  EXPECT_EQ(first.line, c.line) << Diagnostics(assembly);
  EXPECT_EQ(first.column, c.column) << Diagnostics(assembly);
  EXPECT_NE(first.message.find(c.reason), std::string::npos) << Diagnostics(assembly);
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, Refusal,
    testing::Values(RefusalCase{"UnknownMnemonic", " add\n ldx 1", 2, 2, "unknown mnemonic 'ldx'"},
                    // The core's channel instructions are not for the handler.
                    RefusalCase{"ChannelInstruction", " out", 1, 2, "unknown mnemonic 'out'"},
                    RefusalCase{"UpperCaseMnemonic", " ADD", 1, 2, "unknown mnemonic 'ADD'"},
                    RefusalCase{"UnknownDirective", " .wrod 1", 1, 2, "unknown directive '.wrod'"},
                    RefusalCase{"StrayCharacter", " ldc 1 $", 1, 8, "unexpected character '$'"},
                    RefusalCase{"MalformedNumber", " ldc 12z", 1, 6, "malformed number"},
                    RefusalCase{"HexWithoutDigits", " ldc #", 1, 6, "needs digits"},
                    RefusalCase{"TwoOperands", " ldc 1 2", 1, 8, "unexpected number"},
                    RefusalCase{"UnclosedParenthesis", " ldc (1 + 2", 1, 12, "')' expected"},
                    RefusalCase{"EquWithoutComma", " .equ A 1", 1, 9, "',' expected"},
                    RefusalCase{"ExportOfANumber", " .export 4", 1, 10,
                                "a name to export expected"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Operands, Refusal,
    testing::Values(
        RefusalCase{"SecondaryGivenAnOperand", " add 1", 1, 6, "'add' takes no operand"},
        RefusalCase{"PrimaryWithoutOperand", " ldc", 1, 5, "'ldc' needs an operand"},
        RefusalCase{"NumberBeyond32Bits", " ldc 0x100000000", 1, 6, "larger than 32 bits"},
        RefusalCase{"SumBeyondTheWord", " ldc 0xFFFFFFFF + 1", 1, 6, "does not fit a 32-bit word"},
        RefusalCase{"BelowTheWord", " ldc -0x80000001", 1, 6, "does not fit a 32-bit word"},
        RefusalCase{"WordBeyond", " .word 1, 0x80000000 * 2", 1, 11, "does not fit a 32-bit word"},
        RefusalCase{"ByteOver255", " .byte 1, 256", 1, 11, "does not fit a byte"},
        RefusalCase{"ByteBelowMinus128", " .byte -129", 1, 8, "does not fit a byte"},
        RefusalCase{"DivisionByZero", " ldc 1 / (2 - 2)", 1, 8, "division by zero"},
        RefusalCase{"ShiftTooFar", " ldc 1 << 64", 1, 8, "shift count"},
        RefusalCase{"OverflowOf64Bits", " ldc 0xFFFFFFFF * 0xFFFFFFFF * 0xFFFFFFFF", 1, 17,
                    "overflows"},
        RefusalCase{"AlignOfZero", " .align 0", 1, 9, ".align takes 1.."},
        RefusalCase{"NegativeSpace", " .space -1", 1, 9, ".space takes 0.."},
        RefusalCase{"LabelInASpace", "a: .space a", 1, 11, "'a' is a label"},
        RefusalCase{"LabelBehindAnEquInAnOrg", "a:\nE .equ a\n .org E", 3, 7, "'a' is a label"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Names, Refusal,
    testing::Values(
        RefusalCase{"LabelDefinedTwice", "a: add\n add\na: add", 3, 1,
                    "'a' is defined twice (first on line 1)"},
        RefusalCase{"LabelAndSymbolOfOneName", "a: add\na .equ 1", 2, 1, "'a' is defined twice"},
        RefusalCase{"LabelMissing", " j nowhere", 1, 4, "'nowhere' is not defined"},
        RefusalCase{"SymbolMissing", " ldc limit + 1", 1, 6, "'limit' is not defined"},
        RefusalCase{"SymbolInTermsOfItself", "A .equ B\nB .equ A + 1\n ldc A", 3, 6,
                    "defined in terms of itself"},
        RefusalCase{"ExportMissing", " .export nowhere", 1, 10, "'nowhere' is not defined"},
        RefusalCase{"ExportTwice", "a: add\n .export a\n .export a", 3, 10, "exported twice"},
        RefusalCase{"ExportOfTheImageSize", "kImageSize .equ 1\n .export kImageSize", 2, 10,
                    "image size"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Layout, Refusal,
    testing::Values(
        RefusalCase{"CodeOverrunsAnOrg", " .space 5\n .org 4", 2, 7,
                    "overruns the fixed offset 0x4 of this .org: it already reaches 0x5"},
        // One byte fits before the .org; the jump grows to two, and must not move it.
        RefusalCase{"GrownJumpOverrunsAnOrg", " j far\n .org 1\n .space 20\nfar:", 2, 7,
                    "overruns the fixed offset 0x1"},
        RefusalCase{"BaseAfterCode", " add\n .base 0x80000140", 2, 2, ".base must come before"},
        RefusalCase{"BaseTwice", " .base 0\n .base 4", 2, 2, ".base is given twice"},
        RefusalCase{"CodeAfterRoom", " .room 4\n add", 2, 2, "nothing may follow .room"},
        RefusalCase{"RoomTooSmall", " .word 0\n .room 4\n .needs 13", 3, 9,
                    "needs 13 bytes below its workspace, but only 12 are free"},
        // Connect puts W past the last whole word: an image of 5 bytes leaves 7 of the gap.
        RefusalCase{"RoomOfAnUnevenImage", " .byte 0\n .room 4\n .needs 12", 3, 9,
                    "only 11 are free"},
        RefusalCase{"NoRoomAtAll", " add\n .needs 16", 2, 9, "raise .room"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Refusals, EveryFaultIsReportedWithItsLine) {
  const st20asm::Assembly assembly = st20asm::Assemble(" ldx\n add\n add 1\n .byte 300\n");
  ASSERT_EQ(assembly.errors.size(), 2u) << Diagnostics(assembly);
  EXPECT_EQ(assembly.errors[0].line, 1);
  EXPECT_EQ(assembly.errors[1].line, 3);
}

TEST(Refusals, DiagnosticReadsAsACompilersDoes) {
  EXPECT_EQ(st20asm::FormatDiagnostic("trap/handler.s", {12, 9, "unknown mnemonic 'ldx'"}),
            "trap/handler.s:12:9: error: unknown mnemonic 'ldx'");
}

}  // namespace
