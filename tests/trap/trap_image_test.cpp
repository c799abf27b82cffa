// The built trap.bin against the header generated with it, and the assembler's output as the
// same bytes on every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/trap/assembled.h"
#include "trap/asm/layout_header.h"
#include "trap/trap_layout.h"

namespace {

using trap_testing::Bytes;
using trap_testing::Diagnostics;

std::uint32_t WordAt(const Bytes& image, std::uint32_t offset) {
  return static_cast<std::uint32_t>(image[offset]) | image[offset + 1] << 8 |
         image[offset + 2] << 16 | static_cast<std::uint32_t>(image[offset + 3]) << 24;
}

// The table the host reads at the load address + offset, with its length in words.
const std::vector<std::pair<const char*, std::pair<std::uint32_t, std::uint32_t>>> kTable = {
    {"TableIdentity", {trap_layout::TableIdentity, 1}},
    {"TableVersion", {trap_layout::TableVersion, 1}},
    {"TableHeartbeat", {trap_layout::TableHeartbeat, 1}},
    {"TableState", {trap_layout::TableState, 1}},
    {"TableFindings", {trap_layout::TableFindings, 1}},
    {"TableCommandSet", {trap_layout::TableCommandSet, 1}},
    {"TableCfi", {trap_layout::TableCfi, 1}},
    {"TableBusWidth", {trap_layout::TableBusWidth, 1}},
    {"TableChipSize", {trap_layout::TableChipSize, 1}},
    {"TableMaker", {trap_layout::TableMaker, 1}},
    {"TableDevice", {trap_layout::TableDevice, 1}},
    {"TableBlockCount", {trap_layout::TableBlockCount, 1}},
    {"TableRegionCount", {trap_layout::TableRegionCount, 1}},
    {"TableRegions", {trap_layout::TableRegions, 12}},
    {"TableEraseTimeoutMs", {trap_layout::TableEraseTimeoutMs, 1}},
    {"TableProgramTimeoutUs", {trap_layout::TableProgramTimeoutUs, 1}},
    {"TableCause", {trap_layout::TableCause, 1}},
};

TEST(BuiltTrapImage, IsAsLongAsTheHeaderSays) {
  const auto image = testing_support::FileBytes(ZELVOK_TRAP_IMAGE);
  ASSERT_TRUE(image) << ZELVOK_TRAP_IMAGE;
  EXPECT_EQ(image->size(), trap_layout::kImageSize);
}

// The running handler fills the table: in the file every word of it is zero, word-aligned,
// inside the image and apart from the others.
TEST(BuiltTrapImage, TableWordsLieInsideTheImageAndHoldZeros) {
  const Bytes image = testing_support::ReadFile(ZELVOK_TRAP_IMAGE);
  std::vector<bool> taken(image.size(), false);
  for (const auto& [name, place] : kTable) {
    const auto [offset, words] = place;
    SCOPED_TRACE(name);
    EXPECT_EQ(offset % 4, 0u);
    ASSERT_LE(offset + 4 * words, image.size());
    for (std::uint32_t word = 0; word < words; ++word) {
      EXPECT_EQ(WordAt(image, offset + 4 * word), 0u) << "word " << word;
    }
    for (std::uint32_t byte = offset; byte < offset + 4 * words; ++byte) {
      EXPECT_FALSE(taken[byte]) << "overlaps another entry at " << byte;
      taken[byte] = true;
    }
  }
}

// The handler's source assembled here, twice: the same bytes each time, those of the built
// trap.bin, and the header the build generated with it.
TEST(BuiltTrapImage, AssemblingTheSourceAgainGivesTheSameBytesAndHeader) {
  const auto source = testing_support::FileBytes(ZELVOK_TRAP_SOURCE);
  ASSERT_TRUE(source) << ZELVOK_TRAP_SOURCE;
  const std::string text(source->begin(), source->end());
  const st20asm::Assembly first = st20asm::Assemble(text);
  const st20asm::Assembly second = st20asm::Assemble(text);
  ASSERT_TRUE(first.ok()) << Diagnostics(first);
  EXPECT_EQ(first.image, second.image);
  EXPECT_EQ(first.image, testing_support::ReadFile(ZELVOK_TRAP_IMAGE));
  const Bytes header = testing_support::ReadFile(ZELVOK_TRAP_LAYOUT);
  EXPECT_EQ(st20asm::LayoutHeader(first, "handler.s"), std::string(header.begin(), header.end()));
}

}  // namespace
