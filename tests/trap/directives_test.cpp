// Data, padding and exports: what each directive puts into the image and the header.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/trap/assembled.h"
#include "trap/asm/layout_header.h"

namespace {

using trap_testing::Assembled;
using trap_testing::Diagnostics;
using trap_testing::HexBytes;

struct DataCase {
  const char* name;
  const char* source;
  const char* image;
};

class Data : public testing::TestWithParam<DataCase> {};

TEST_P(Data, GivesTheImage) {
  EXPECT_EQ(Assembled(GetParam().source), HexBytes(GetParam().image)) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Directives, Data,
    testing::Values(
        DataCase{"WordsLittleEndian", " .word 0x12345678, -1", "78 56 34 12 FF FF FF FF"},
        DataCase{"WordOfTheLoadAddress", " .word -0x7FFFFEC0", "40 01 00 80"},
        DataCase{"BytesSignedOrNot", " .byte 1, 255, -128", "01 FF 80"},
        DataCase{"AlignPadsWithZeros", " .byte 1\n .align 4\n .byte 2", "01 00 00 00 02"},
        DataCase{"AlignAlreadyThere", " .word 1\n .align 4", "01 00 00 00"},
        // Alignment is of the address: from base 2, one byte reaches 3, one more is 4.
        DataCase{"AlignOfTheAddress", " .base 2\n .byte 1\n .align 4\n .byte 2", "01 00 02"},
        DataCase{"Space", " .byte 9\n .space 3\n .byte 9", "09 00 00 00 09"},
        DataCase{"OrgIsAnImageOffset", " .base 0x80000140\n .byte 9\n .org 4\n .byte 8",
                 "09 00 00 00 08"},
        DataCase{"OrgWhereTheImageIs", " .byte 9\n .org 1\n .byte 8", "09 08"},
        DataCase{"RoomEndsTheImage", " .byte 9\n .room 3\nafter:\n .export after", "09 00 00 00"},
        DataCase{"EquBothWays", "A .equ 2\n .equ B, A + 1\n .byte A, B", "02 03"},
        DataCase{"EquBeforeItsDefinition", " .byte later\nlater .equ 7", "07"},
        DataCase{"LabelsOnTheirOwnLines", "a:\nb: c: .byte b - a, c - a", "00 00"},
        DataCase{"CarriageReturns", " .byte 1\r\n .byte 2\r\n", "01 02"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Room, FitsWhenRoomAndConnectsGapHoldWhatIsNeeded) {
  // Eight bytes after the image's last whole word: a 4-byte room gives 12.
  Assembled(" .word 0\n .room 4\n .needs 12");
  // Nothing reserved: the gap alone.
  Assembled(" .word 0\n .needs 8");
}

using Exports = std::vector<std::pair<std::string, std::uint32_t>>;

Exports ExportsOf(const st20asm::Assembly& assembly) {
  Exports exports;
  for (const auto& e : assembly.exports) exports.emplace_back(e.name, e.value);
  return exports;
}

TEST(Export, LabelAsItsOffsetSymbolAsItsValueInSourceOrder) {
  const auto assembly = st20asm::Assemble(
      " .base 0x80000140\n"
      " j table\n"
      " .align 4\n"
      "table: .word 0\n"
      "Busy .equ 0xB5000000\n"
      "Minus .equ -1\n"
      " .export table, Busy\n"
      " .export Minus\n");
  ASSERT_TRUE(assembly.ok()) << Diagnostics(assembly);
  EXPECT_EQ(ExportsOf(assembly),
            (Exports{{"table", 4}, {"Busy", 0xB5000000}, {"Minus", 0xFFFFFFFF}}));
}

TEST(LayoutHeader, OneConstantPerExportThenTheImageSize) {
  const auto assembly = st20asm::Assemble(
      "start: .word 0\n"
      "Idle .equ 0xD0000001\n"
      " .export start, Idle\n");
  ASSERT_TRUE(assembly.ok()) << Diagnostics(assembly);
  const std::string header = st20asm::LayoutHeader(assembly, "handler.s");
  EXPECT_NE(header.find("namespace trap_layout {\n\n"
                        "inline constexpr std::uint32_t start = 0x00000000;\n"
                        "inline constexpr std::uint32_t Idle = 0xD0000001;\n"
                        "inline constexpr std::uint32_t kImageSize = 0x00000004;\n"
                        "\n}  // namespace trap_layout\n"),
            std::string::npos)
      << header;
  EXPECT_NE(header.find("#include <cstdint>"), std::string::npos);
  EXPECT_NE(header.find("handler.s"), std::string::npos);
}

}  // namespace
