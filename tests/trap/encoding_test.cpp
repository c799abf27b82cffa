// Single instructions against the bytes the manual gives and those its prefix rule gives.
#include <gtest/gtest.h>

#include <string>

#include "tests/trap/assembled.h"

namespace {

using trap_testing::Assembled;
using trap_testing::HexBytes;

struct EncodingCase {
  const char* name;
  const char* source;
  const char* bytes;
};

class Encoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(Encoding, GivesTheBytes) {
  EXPECT_EQ(Assembled(GetParam().source), HexBytes(GetParam().bytes)) << GetParam().source;
}

// The manual's examples of encoding: ldc 17 is pfix 1; ldc 1, and is opr 70, that is
// pfix 4; opr 6.
INSTANTIATE_TEST_SUITE_P(ManualExamples, Encoding,
                         testing::Values(EncodingCase{"Ldc17", "ldc 17", "21 41"},
                                         EncodingCase{"Add", "add", "F5"},
                                         EncodingCase{"And", "and", "24 F6"}),
                         [](const auto& info) { return std::string(info.param.name); });

// prefix(op, e): op(e) for 0..15, pfix of e >> 4 above, nfix of ~e >> 4 below zero; one
// prefix covers -256..255.
INSTANTIATE_TEST_SUITE_P(
    PrefixRule, Encoding,
    testing::Values(EncodingCase{"Zero", "ldc 0", "40"}, EncodingCase{"Fifteen", "ldc 15", "4F"},
                    EncodingCase{"Sixteen", "ldc 16", "21 40"},
                    EncodingCase{"TopOfOnePrefix", "ldc 255", "2F 4F"},
                    EncodingCase{"TwoPrefixes", "ldc 256", "21 20 40"},
                    EncodingCase{"ManualHex", "ldc #987", "29 28 47"},
                    EncodingCase{"CHex", "ldc 0x987", "29 28 47"},
                    EncodingCase{"MinusOne", "ldc -1", "60 4F"},
                    EncodingCase{"MinusSixteen", "ldc -16", "60 40"},
                    EncodingCase{"MinusThirtyOne", "ldc -31", "61 41"},
                    EncodingCase{"BottomOfOnePrefix", "ldc -256", "6F 40"},
                    // The manual's j -257: pfix 1; nfix 0; j 15, here as ldc.
                    EncodingCase{"MinusTwoFiftySeven", "ldc -257", "21 60 4F"},
                    EncodingCase{"LoadAddress", "ldc 0x80000140", "27 2F 2F 2F 2F 2E 6B 40"},
                    EncodingCase{"LoadAddressSigned", "ldc -0x7FFFFEC0", "27 2F 2F 2F 2F 2E 6B 40"},
                    EncodingCase{"MostNegative", "ldc 0x80000000", "27 2F 2F 2F 2F 2F 6F 40"},
                    EncodingCase{"AllOnes", "ldc 0xFFFFFFFF", "60 4F"},
                    EncodingCase{"MostPositive", "ldc 0x7FFFFFFF", "27 2F 2F 2F 2F 2F 2F 4F"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each primary's function code, with the operands the handler gives them.
INSTANTIATE_TEST_SUITE_P(
    Primaries, Encoding,
    testing::Values(EncodingCase{"Ldlp", "ldlp 3", "13"}, EncodingCase{"Ldnl", "ldnl 0", "30"},
                    EncodingCase{"Ldnlp", "ldnlp 2", "52"}, EncodingCase{"Ldl", "ldl 7", "77"},
                    EncodingCase{"LdlBuffer", "ldl 28", "21 7C"},
                    EncodingCase{"AdcMinusOne", "adc -1", "60 8F"},
                    EncodingCase{"AjwDown", "ajw -4", "60 BC"},
                    EncodingCase{"AjwUp", "ajw 4", "B4"}, EncodingCase{"Eqc", "eqc 0", "C0"},
                    EncodingCase{"Stl", "stl 2", "D2"}, EncodingCase{"Stnl", "stnl 1", "E1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Operands as expressions, evaluated before the prefix rule sees them.
INSTANTIATE_TEST_SUITE_P(
    Expressions, Encoding,
    testing::Values(EncodingCase{"OrOfShift", "ldc (1 << 8) | 0x40", "21 24 40"},
                    EncodingCase{"Precedence", "ldc 2 + 3 * 4", "4E"},
                    EncodingCase{"Parentheses", "ldc (2 + 3) * 4", "21 44"},
                    EncodingCase{"ShiftBindsLooserThanSum", "ldc 1 << 2 + 2", "21 40"},
                    EncodingCase{"AndBindsTighterThanOr", "ldc 1 | 6 & 3", "43"},
                    EncodingCase{"Complement", "ldc ~0xFF", "6F 40"},
                    EncodingCase{"NegatedSum", "ldc -(1 + 2)", "60 4D"},
                    EncodingCase{"Division", "ldc -7 / 2", "60 4D"},
                    EncodingCase{"ArithmeticShiftRight", "ldc -32 >> 4", "60 4E"},
                    EncodingCase{"Character", "ldc 'Q'", "25 41"},
                    EncodingCase{"Symbol", "n .equ 3\n ldc n * n", "49"},
                    EncodingCase{"SymbolThenComment", "ldc 1 ; ldc 2", "41"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every secondary the assembler knows, against its "Code:" line in the manual.
struct ManualCode {
  const char* mnemonic;
  const char* code;
};

class SecondaryCode : public testing::TestWithParam<ManualCode> {};

TEST_P(SecondaryCode, IsTheManuals) {
  EXPECT_EQ(Assembled(GetParam().mnemonic), HexBytes(GetParam().code));
}

INSTANTIATE_TEST_SUITE_P(
    Manual, SecondaryCode,
    testing::Values(
        ManualCode{"add", "F5"}, ManualCode{"and", "24 F6"}, ManualCode{"bcnt", "23 F4"},
        ManualCode{"bitcnt", "27 F6"}, ManualCode{"bitrevnbits", "27 F8"},
        ManualCode{"bitrevword", "27 F7"}, ManualCode{"bsub", "F2"}, ManualCode{"cb", "2B FA"},
        ManualCode{"cbu", "2B FB"}, ManualCode{"ccnt1", "24 FD"}, ManualCode{"cir", "2C F7"},
        ManualCode{"ciru", "2C FC"}, ManualCode{"clrhalterr", "25 F7"},
        ManualCode{"crcbyte", "27 F5"}, ManualCode{"crcword", "27 F4"}, ManualCode{"cs", "2F FA"},
        ManualCode{"csngl", "24 FC"}, ManualCode{"csu", "2F FB"}, ManualCode{"csub0", "21 F3"},
        ManualCode{"cword", "25 F6"}, ManualCode{"devlb", "2F F0"}, ManualCode{"devls", "2F F2"},
        ManualCode{"devlw", "2F F4"}, ManualCode{"devmove", "62 F4"}, ManualCode{"devsb", "2F F1"},
        ManualCode{"devss", "2F F3"}, ManualCode{"devsw", "2F F5"}, ManualCode{"diff", "F4"},
        ManualCode{"div", "22 FC"}, ManualCode{"dup", "25 FA"}, ManualCode{"fmul", "27 F2"},
        ManualCode{"gajw", "23 FC"}, ManualCode{"gcall", "F6"}, ManualCode{"gt", "F9"},
        ManualCode{"gtu", "25 FF"}, ManualCode{"ladd", "21 F6"}, ManualCode{"lb", "F1"},
        ManualCode{"lbx", "2B F9"}, ManualCode{"ldiff", "24 FF"}, ManualCode{"ldiv", "21 FA"},
        ManualCode{"ldmemstartval", "27 FE"}, ManualCode{"ldpi", "21 FB"},
        ManualCode{"ldpri", "21 FE"}, ManualCode{"ldprodid", "68 FC"}, ManualCode{"lend", "22 F1"},
        ManualCode{"lmul", "23 F1"}, ManualCode{"ls", "2C FA"}, ManualCode{"lshl", "23 F6"},
        ManualCode{"lshr", "23 F5"}, ManualCode{"lsub", "23 F8"}, ManualCode{"lsum", "23 F7"},
        ManualCode{"lsx", "2F F9"}, ManualCode{"mint", "24 F2"}, ManualCode{"move", "24 FA"},
        ManualCode{"move2dall", "25 FC"}, ManualCode{"move2dinit", "25 FB"},
        ManualCode{"move2dnonzero", "25 FD"}, ManualCode{"move2dzero", "25 FE"},
        ManualCode{"mul", "25 F3"}, ManualCode{"nop", "63 F0"}, ManualCode{"norm", "21 F9"},
        ManualCode{"not", "23 F2"}, ManualCode{"or", "24 FB"}, ManualCode{"pop", "27 F9"},
        ManualCode{"prod", "F8"}, ManualCode{"rem", "21 FF"}, ManualCode{"ret", "22 F0"},
        ManualCode{"rev", "F0"}, ManualCode{"satadd", "26 F8"}, ManualCode{"satmul", "26 FA"},
        ManualCode{"satsub", "26 F9"}, ManualCode{"sb", "23 FB"}, ManualCode{"seterr", "21 F0"},
        ManualCode{"sethalterr", "25 F8"}, ManualCode{"shl", "24 F1"}, ManualCode{"shr", "24 F0"},
        ManualCode{"slmul", "26 F4"}, ManualCode{"ss", "2C F8"}, ManualCode{"ssub", "2C F1"},
        ManualCode{"stoperr", "25 F5"}, ManualCode{"sub", "FC"}, ManualCode{"sulmul", "26 F5"},
        ManualCode{"sum", "25 F2"}, ManualCode{"testerr", "22 F9"},
        ManualCode{"testhalterr", "25 F9"}, ManualCode{"testpranal", "22 FA"},
        ManualCode{"wcnt", "23 FF"}, ManualCode{"wsub", "FA"}, ManualCode{"wsubdb", "28 F1"},
        ManualCode{"xbword", "2B F8"}, ManualCode{"xdble", "21 FD"}, ManualCode{"xor", "23 F3"},
        ManualCode{"xsword", "2F F8"}, ManualCode{"xword", "23 FA"}),
    [](const auto& info) { return std::string(info.param.mnemonic); });

}  // namespace
