// Verify and blank check on the simulated board: good, bad and erased flash, and the reads
// and files that end them early.
#include <gtest/gtest.h>

#include <fstream>

#include "flash/flash_verify.h"
#include "jtag/hex8.h"
#include "sim/target_memory.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sim_rig.h"

namespace {

using testing_support::SimRig;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

constexpr const char* kSeparator = "---------------------";
constexpr std::size_t kSize1Mb = 0x100000;
constexpr std::size_t kSize2Mb = 0x200000;

// A 2 MB chip holding `image` from its start, erased after it.
sim::BoardConfig Holding(const Bytes& image) {
  sim::BoardConfig config;
  config.flash_fill = sim::FlashFill::kImage;
  config.flash_image = image;
  return config;
}

// The 1 MB window's content as a file would hold it: the chip's upper half.
Bytes UpperHalf(const Bytes& chip, std::size_t length) {
  return Bytes(chip.begin() + kSize1Mb, chip.begin() + static_cast<long>(kSize1Mb + length));
}

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = sim::FlashPatternByte(static_cast<std::uint32_t>(i));
  return bytes;
}

class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.ok()); }
  std::string File(const Bytes& content) {
    const std::string path = dir.Path("image.bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<long>(content.size()));
    return path;
  }
  testing_support::ScratchDir dir{"zelvok-verify"};
};

struct VerifyCase {
  const char* name;
  std::size_t length;
  std::vector<std::size_t> flipped;  // offsets in the file that differ from the flash
  const char* outcome;
  int block_reads;  // of the flash, in 256-byte blocks
};

class VerifyCompares : public VerifyTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyCompares, OnlyTheFilesLengthInWholeBlocks) {
  const VerifyCase& c = GetParam();
  const Bytes chip = Pattern(kSize2Mb);
  SimRig rig(Holding(chip));
  Bytes file = UpperHalf(chip, c.length);
  for (std::size_t offset : c.flipped) file[offset] ^= 0x5A;
  rig.ui.open_choice = File(file);
  rig.board().ClearRecords();

  const bool ok = std::string(c.outcome) == "Verify OK";
  EXPECT_EQ(flash::VerifyFlash(rig.state, rig.ui).result,
            ok ? program::CommandResult::kDone : program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", "CPU OK",
                               "Verify [7FF00000]:LEN[" +
                                   jtag::Hex8(static_cast<std::uint32_t>(c.length)) + "]",
                               c.outcome, kSeparator}));
  EXPECT_EQ(rig.BlockReads(), 1 + c.block_reads);  // the CPU check, then the flash
}

INSTANTIATE_TEST_SUITE_P(
    Files, VerifyCompares,
    ::testing::Values(VerifyCase{"Empty", 0, {}, "Verify OK", 0},
                      VerifyCase{"OddLength", 1001, {}, "Verify OK", 4},
                      VerifyCase{"WholeWindow", kSize1Mb, {}, "Verify OK", 4096},
                      VerifyCase{
                          "OneByte", 5000, {4999}, "Verify Fail [7FF01387] 1 bytes differ", 20},
                      VerifyCase{"FirstOfSeveral",
                                 kSize1Mb,
                                 {70000, 3, 1048575},
                                 "Verify Fail [7FF00003] 3 bytes differ",
                                 4096}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VerifyTest, AFileLongerThanTheWindowIsRefusedWithTheWritesLine) {
  SimRig rig;
  const std::string file = File(Bytes(kSize1Mb + 4));
  rig.ui.open_choice = file;
  EXPECT_EQ(flash::VerifyFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log,
            (Lines{"Init JTAG", "CPU OK", "File " + file + " LEN[00100004] > Flash LEN[00100000]",
                   kSeparator}));
  EXPECT_EQ(rig.BlockReads(), 1);
}

TEST_F(VerifyTest, AFailedBlockReadEndsItWithTheReadsLine) {
  SimRig rig;
  rig.ui.open_choice = File(UpperHalf(rig.board().Flash(), 10000));
  rig.ui.on_log = [&rig](const std::string& line) {
    if (line.rfind("Verify [", 0) == 0) rig.board().DropAckAt(5 * 3);  // the fourth block
  };
  EXPECT_EQ(flash::VerifyFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log.end()[-2], "ADR Okunamadi[7FF00300]");
}

TEST_F(VerifyTest, AMissingFileIsAFileFailure) {
  SimRig rig;
  rig.ui.open_choice = dir.Path("none.bin");
  EXPECT_EQ(flash::VerifyFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log,
            (Lines{"Init JTAG", "CPU OK", "File " + dir.Path("none.bin") + "  fail", kSeparator}));
}

struct BlankCase {
  const char* name;
  std::optional<std::size_t> programmed;  // offset of the one byte that is not 0xFF, if any
  bool two_mb;
  const char* outcome;
};

class BlankCheck : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankCheck, FindsTheFirstByteThatIsNotErased) {
  const BlankCase& c = GetParam();
  Bytes chip(kSize2Mb, 0xFF);
  if (c.programmed) chip[*c.programmed] = 0xFE;
  SimRig rig(Holding(chip));
  rig.ui.f1 = !c.two_mb;
  rig.ui.f2 = c.two_mb;
  const bool ok = std::string(c.outcome) == "Blank OK";
  EXPECT_EQ(flash::BlankCheckFlash(rig.state, rig.ui).result,
            ok ? program::CommandResult::kDone : program::CommandResult::kFailed);
  const std::string header =
      c.two_mb ? "Blank [7FE00000]:LEN[00200000]" : "Blank [7FF00000]:LEN[00100000]";
  EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", "CPU OK", header, c.outcome, kSeparator}));
}

INSTANTIATE_TEST_SUITE_P(
    Chips, BlankCheck,
    ::testing::Values(BlankCase{"Erased1Mb", std::nullopt, false, "Blank OK"},
                      BlankCase{"Erased2Mb", std::nullopt, true, "Blank OK"},
                      // Below the 1 MB window: not its business.
                      BlankCase{"ProgrammedBelowTheWindow", kSize1Mb - 1, false, "Blank OK"},
                      BlankCase{"ProgrammedLastByte", kSize2Mb - 1, false, "Blank Fail [7FFFFFFF]"},
                      BlankCase{"ProgrammedFirstByte", 0, true, "Blank Fail [7FE00000]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VerifyTest, AskedToStopItEndsBetweenBlocksWithoutAVerdict) {
  const Bytes image = Pattern(3000);
  SimRig rig(Holding(Pattern(kSize2Mb)));
  rig.ui.open_choice = File(UpperHalf(rig.board().Flash(), image.size()));
  rig.ui.stop = [&rig] { return rig.ui.progress.size() == 5; };
  const program::Outcome outcome = flash::VerifyFlash(rig.state, rig.ui);
  EXPECT_EQ(outcome.result, program::CommandResult::kStopped);
  EXPECT_EQ(outcome.address, 0x7FF00000u + 5 * 256);
  EXPECT_EQ(rig.ui.log,
            (Lines{"Init JTAG", "CPU OK", "Verify [7FF00000]:LEN[00000BB8]", kSeparator}));
}

// Past the first programmed byte too: the outcome names every range an erase left.
TEST(BlankCheckReads, TheWholeWindowAndGivesTheRangesThatAreNotErased) {
  Bytes chip(kSize2Mb, 0xFF);
  chip[kSize1Mb + 0x100] = 0x00;
  chip[kSize2Mb - 2] = 0x3A;
  chip[kSize2Mb - 1] = 0x3B;
  SimRig rig(Holding(chip));
  const program::Outcome outcome = flash::BlankCheckFlash(rig.state, rig.ui);
  EXPECT_EQ(outcome.failure, program::Failure::kNotBlank);
  EXPECT_EQ(rig.ui.log.end()[-2], "Blank Fail [7FF00100]");
  EXPECT_EQ(rig.BlockReads(), 1 + 4096);  // the CPU check, then every block once
  EXPECT_EQ(outcome.address, 0x7FF00100u);
  EXPECT_EQ(outcome.count, 3u);
  EXPECT_EQ(outcome.range_count, 2u);
  ASSERT_EQ(outcome.ranges.size(), 2u);
  EXPECT_EQ(outcome.ranges[1].first, 0x7FFFFFFEu);
  EXPECT_EQ(outcome.ranges[1].last, 0x7FFFFFFFu);
  EXPECT_EQ(outcome.ranges[1].flash_byte, 0x3A);
}

// A region: its own first address in the log, and nothing read outside it.
TEST(BlankCheckReads, OnlyTheRegionItIsGiven) {
  Bytes chip(kSize2Mb, 0xFF);
  chip[kSize1Mb + 0x7FFF] = 0x00;  // just below the region
  SimRig rig(Holding(chip));
  program::CommandArgs args;
  args.region_offset = 0x8000;
  args.region_length = 0x1000;
  EXPECT_EQ(flash::BlankCheckFlash(rig.state, rig.ui, args).result, program::CommandResult::kDone);
  EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", "CPU OK", "Blank [7FF08000]:LEN[00001000]", "Blank OK",
                               kSeparator}));
  EXPECT_EQ(rig.BlockReads(), 1 + 16);
}

}  // namespace
