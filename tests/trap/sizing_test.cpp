// Jumps, calls and label operands: offsets from the end of the instruction, and sizes that
// grow pass by pass until they settle, across the boundaries of the prefix rule.
#include <gtest/gtest.h>

#include <string>

#include "tests/trap/assembled.h"

namespace {

using trap_testing::Assembled;
using trap_testing::Bytes;
using trap_testing::HexBytes;

struct SizingCase {
  const char* name;
  const char* source;
  std::size_t at;     // where the instructions looked at begin in the image
  const char* bytes;  // their bytes
  std::size_t size;   // of the whole image
};

class Sizing : public testing::TestWithParam<SizingCase> {};

TEST_P(Sizing, SettlesOnTheseBytes) {
  const SizingCase& c = GetParam();
  const Bytes image = Assembled(c.source);
  const Bytes expected = HexBytes(c.bytes);
  ASSERT_EQ(image.size(), c.size) << c.source;
  ASSERT_LE(c.at + expected.size(), image.size());
  EXPECT_EQ(Bytes(image.begin() + c.at, image.begin() + c.at + expected.size()), expected)
      << c.source;
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, Sizing,
    testing::Values(
        // The manual's interlocked jumps: "cj +16; j -257" (pfix 1; cj 0; pfix 1; nfix 0;
        // j 15) reach the same places as the shorter "cj 15; nfix 15; j 1", which sizes that
        // grow from one byte find.
        SizingCase{"ManualInterlockedJumps",
                   "back: .space 252\n cj fwd\n j back\n .space 13\nfwd:", 252, "AF 6F 01", 268},
        // To the next instruction: j 0 would be a breakpoint, cj 0 still pops Areg when taken
        // not; both stay, one byte.
        SizingCase{"CjToTheNextInstruction", " cj next\nnext: add", 0, "A0 F5", 2},
        // To itself: -1 needs nfix, and with two bytes the offset is -2.
        SizingCase{"JumpToItself", "here: j here", 0, "60 0E", 2},
        SizingCase{"BackOverFourteen", "top: .space 14\n j top", 14, "60 00", 16},
        SizingCase{"BackToTheEndOfOnePrefix", "top: .space 254\n j top", 254, "6F 00", 256},
        // One byte more and -257 takes two prefixes; with three bytes the offset is -258.
        SizingCase{"BackPastOnePrefix", "top: .space 255\n j top", 255, "21 60 0E", 258},
        SizingCase{"ForwardFifteen", " j end\n .space 15\nend:", 0, "0F", 16},
        SizingCase{"ForwardSixteen", " j end\n .space 16\nend:", 0, "21 00", 18},
        // The second jump needs two bytes, which moves the first one's target past 15: both
        // settle at two.
        SizingCase{"ForwardPushedByTheJumpItPasses",
                   "a: j c\nb: j d\n .space 14\nc: .space 2\nd:", 0, "21 00 21 00", 20},
        SizingCase{"CallForward", " call sub\n .space 3\nsub: ret", 0, "93", 6},
        SizingCase{"CallBack", "sub: ret\n call sub", 2, "60 9C", 4}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    LabelOperands, Sizing,
    testing::Values(
        // Labels are absolute addresses from .base: this one is 8 bytes past the load address.
        SizingCase{"OwnEndAbsolute", " .base 0x80000140\n ldc here\nhere:", 0,
                   "27 2F 2F 2F 2F 2E 6B 48", 8},
        // ldpi adds Areg to the address of the next instruction: the distance grows with the
        // ldc in front of it.
        SizingCase{"PointerToData", " ldc msg - next\n ldpi\nnext: .space 20\nmsg: .byte 1", 0,
                   "21 44 21 FB", 25},
        SizingCase{"DifferenceOfLabels", "a: .space 300\nb: ldc b - a", 300, "21 22 4C", 303},
        // A symbol of .equ that stands for a label moves with it.
        SizingCase{"SymbolOfALabel", "target .equ here + 4\n ldc target - here\nhere:", 0, "44",
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

// .align and .org after instructions that grow: the padding follows the final sizes.
INSTANTIATE_TEST_SUITE_P(
    WithPadding, Sizing,
    testing::Values(SizingCase{"AlignAfterAGrownJump",
                               " j end\n .align 4\n .word 0x11223344\n .space 12\nend:", 0,
                               "21 02 00 00 44 33 22 11", 20},
                    SizingCase{"OrgKeepsWhatFollows", " j end\n .org 8\nend: add", 0,
                               "07 00 00 00 00 00 00 00 F5", 9},
                    SizingCase{"JumpOverAnOrg", " j end\n .org 0x20\nend:", 0, "21 0E", 0x20}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
