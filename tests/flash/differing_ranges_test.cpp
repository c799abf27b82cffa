// How differences become ranges: less than 256 bytes apart they are one, the first eight are
// listed and the rest counted, each with the flash's and the expected byte where it begins.
#include "flash/differing_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kBase = 0x7FF00000;
constexpr std::uint32_t kLength = 0x4000;

struct Range {
  std::uint32_t first, last;
  std::uint64_t bytes;
};

struct RangesCase {
  const char* name;
  std::vector<std::uint32_t> differing;  // offsets where the flash is not as expected
  std::vector<Range> listed;
  std::uint32_t ranges;
};

class DifferingRanges : public ::testing::TestWithParam<RangesCase> {};

TEST_P(DifferingRanges, JoinDifferencesLessThan256BytesApart) {
  const RangesCase& c = GetParam();
  Bytes expected(kLength);
  for (std::uint32_t i = 0; i < kLength; ++i) expected[i] = static_cast<std::uint8_t>(i * 7);
  Bytes flash = expected;
  for (const std::uint32_t at : c.differing) flash[at] = static_cast<std::uint8_t>(~flash[at]);

  const flash::Differences found =
      flash::FindDifferences(flash.data(), expected.data(), kLength, kBase);
  EXPECT_EQ(found.bytes, c.differing.size());
  EXPECT_EQ(found.ranges, c.ranges);
  ASSERT_EQ(found.listed.size(), c.listed.size());
  for (std::size_t k = 0; k < c.listed.size(); ++k) {
    SCOPED_TRACE(k);
    const program::DifferingRange& range = found.listed[k];
    EXPECT_EQ(range.first, kBase + c.listed[k].first);
    EXPECT_EQ(range.last, kBase + c.listed[k].last);
    EXPECT_EQ(range.bytes, c.listed[k].bytes);
    EXPECT_EQ(range.flash_byte, flash[c.listed[k].first]);
    EXPECT_EQ(range.expected_byte, expected[c.listed[k].first]);
  }
}

std::vector<std::uint32_t> EveryKb(std::uint32_t count) {
  std::vector<std::uint32_t> offsets;
  for (std::uint32_t k = 0; k < count; ++k) offsets.push_back(k * 1024);
  return offsets;
}

std::vector<Range> FirstEightKbs() {
  std::vector<Range> ranges;
  for (std::uint32_t k = 0; k < 8; ++k) ranges.push_back({k * 1024, k * 1024, 1});
  return ranges;
}

INSTANTIATE_TEST_SUITE_P(
    Flash, DifferingRanges,
    ::testing::Values(
        RangesCase{"None", {}, {}, 0},
        RangesCase{"ThreeSeparate",
                   {0x10, 0x1000, 0x1001, 0x10FF, 0x3FFF},
                   {{0x10, 0x10, 1}, {0x1000, 0x10FF, 3}, {0x3FFF, 0x3FFF, 1}},
                   3},
        RangesCase{"255ApartAreOne", {0x100, 0x1FF}, {{0x100, 0x1FF, 2}}, 1},
        RangesCase{"256ApartAreTwo", {0x100, 0x200}, {{0x100, 0x100, 1}, {0x200, 0x200, 1}}, 2},
        RangesCase{"AtBothEnds", {0, kLength - 1}, {{0, 0, 1}, {kLength - 1, kLength - 1, 1}}, 2},
        RangesCase{"TwelveListedAsEight", EveryKb(12), FirstEightKbs(), 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotErased, IsEveryByteThatIsNotFF) {
  Bytes flash(kLength, 0xFF);
  flash[0x20] = 0x3A;
  flash[0x21] = 0xFE;
  flash[0x2000] = 0x00;
  const flash::Differences found = flash::FindNotErased(flash.data(), kLength, kBase);
  EXPECT_EQ(found.bytes, 3u);
  ASSERT_EQ(found.ranges, 2u);
  EXPECT_EQ(found.listed[0].first, kBase + 0x20);
  EXPECT_EQ(found.listed[0].last, kBase + 0x21);
  EXPECT_EQ(found.listed[0].flash_byte, 0x3A);
  EXPECT_EQ(found.listed[0].expected_byte, 0xFF);
  EXPECT_EQ(found.listed[1].first, kBase + 0x2000);
}

}  // namespace
