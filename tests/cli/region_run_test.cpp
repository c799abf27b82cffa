// Regions, checksums and differing ranges on the simulated board, as a user at the bench meets
// them: a boot block saved and checked in a sixteenth of the time, and a failed comparison
// that says where the flash differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "jtag/hex8.h"
#include "tests/cli/run_rig.h"

namespace {

using cli_testing::Bytes;
using cli_testing::FlashWindow;
using cli_testing::Lines;
using cli_testing::LooksLike2Mb;
using cli_testing::ReadFile;
using cli_testing::RunCommandsTest;

constexpr std::uint32_t kBase1Mb = 0x7FF00000;
constexpr std::uint32_t kBelow1Mb = 0x7FE00000;  // where the look below the window reads
constexpr std::uint32_t kRegionOffset = 0x10000;
constexpr std::uint32_t kRegionLength = 0x10000;  // 64 KB: a sixteenth of the 1 MB window

std::string Hex2(std::uint8_t byte) {
  return jtag::Hex8(byte).substr(6);
}

// Block reads the board saw, by address: the CPU check at 0x3000 and the flash's.
std::vector<std::uint32_t> BlockReads(const sim::Board& board) {
  std::vector<std::uint32_t> addresses;
  for (const sim::DecodedCommand& command : board.Commands())
    if (command.kind == sim::CommandKind::kBlockRead) addresses.push_back(command.address);
  return addresses;
}

class RegionRun : public RunCommandsTest {};

TEST_F(RegionRun, ReadsExactlyTheRegionsBytesInASixteenthOfTheAccessesOfAWholeRead) {
  ASSERT_EQ(Run({"--simulate", "read", Path("whole.bin")}), cli::kExitDone);
  const std::uint64_t whole_accesses = PortAccesses();
  boards.lpt1.ClearRecords();
  ASSERT_EQ(Run({"--simulate", "--offset", "0x10000", "--length", "64K", "read", Path("r.bin")}),
            cli::kExitDone)
      << err.Text();
  const std::uint64_t region_accesses = PortAccesses() - whole_accesses;

  const auto whole = ReadFile(Path("whole.bin"));
  const auto region = ReadFile(Path("r.bin"));
  ASSERT_TRUE(whole && region);
  EXPECT_EQ(*region,
            Bytes(whole->begin() + kRegionOffset, whole->begin() + kRegionOffset + kRegionLength));
  // The CPU check, the look for our own handler's identity, then every 256-byte block of the
  // region twice, and nothing outside it.
  const std::vector<std::uint32_t> reads = BlockReads(boards.lpt1);
  ASSERT_EQ(reads.size(), 2 + 2 * kRegionLength / 256);
  EXPECT_TRUE(std::all_of(reads.begin() + 2, reads.end(), [](std::uint32_t a) {
    return a >= kBase1Mb + kRegionOffset && a < kBase1Mb + kRegionOffset + kRegionLength;
  }));
  const double share = static_cast<double>(region_accesses) / static_cast<double>(whole_accesses);
  std::printf("port accesses: 1 MB read %llu, 64 KB region %llu (1/%.1f)\n",
              static_cast<unsigned long long>(whole_accesses),
              static_cast<unsigned long long>(region_accesses), 1 / share);
  EXPECT_GT(share, 1.0 / 17);
  EXPECT_LT(share, 1.0 / 15);
  const Lines said = ErrLines();
  ASSERT_FALSE(said.empty());
  EXPECT_TRUE(cli_testing::IsResult(said.back(), "read",
                                    "65536 bytes at 7FF10000..7FF1FFFF into " + Path("r.bin")))
      << said.back();
}

// The look below the 1 MB window compares the window's first block with what lies below it:
// any other block would make every chip look like 2 MB.
TEST_F(RegionRun, OnlyARegionAtTheWindowsBaseLooksBelowIt) {
  ASSERT_EQ(Run({"--simulate", "--offset", "64K", "--length", "4K", "read", Path("r.bin")}),
            cli::kExitDone);
  std::vector<std::uint32_t> reads = BlockReads(boards.lpt1);
  EXPECT_EQ(std::count(reads.begin(), reads.end(), kBelow1Mb), 0);
  EXPECT_EQ(ErrLines().size(), 1u) << err.Text();

  boards.lpt1.ClearRecords();
  ASSERT_EQ(Run({"--simulate", "--length", "4K", "read", Path("r.bin")}), cli::kExitDone);
  reads = BlockReads(boards.lpt1);
  // "Looks like 2 MB" decides a warning: believed when two reads agree.
  EXPECT_EQ(std::count(reads.begin(), reads.end(), kBelow1Mb), 2);
  EXPECT_EQ(ErrLines().back(), LooksLike2Mb("read"));
}

// Three differences in a region: one byte, three bytes less than 256 apart (one range), and
// one byte 256 or more past them; each range named with its bytes, then the total.
TEST_F(RegionRun, AFailedVerifyListsEachRangeThatDiffersThenTheTotal) {
  Bytes file = FlashWindow(boards.lpt1, kBase1Mb + kRegionOffset, kRegionLength);
  const std::uint32_t changed[] = {0x10, 0x1000, 0x1001, 0x10FF, 0xFFFC};
  for (const std::uint32_t at : changed) file[at] ^= 0x5A;
  const std::string path = File("boot.bin", file);
  const Bytes flash = FlashWindow(boards.lpt1, kBase1Mb + kRegionOffset, kRegionLength);
  const auto pair = [&](std::uint32_t at, const char* more) {
    return std::string("flash ") + Hex2(flash[at]) + more + " where the file has " +
           Hex2(file[at]) + more;
  };
  EXPECT_EQ(Run({"--simulate", "--offset", "0x10000", "verify", path}), cli::kExitFailed);
  EXPECT_EQ(
      ErrLines(),
      (Lines{"zelvok-jtag-cli: verify: 7FF10010: 1 byte differs, " + pair(0x10, ""),
             "zelvok-jtag-cli: verify: 7FF11000..7FF110FF: 3 bytes differ, " + pair(0x1000, ".."),
             "zelvok-jtag-cli: verify: 7FF1FFFC: 1 byte differs, " + pair(0xFFFC, ""),
             "zelvok-jtag-cli: verify: the flash differs from the file from 7FF10010 on (5 "
             "bytes differ in 3 ranges; first at 7FF10010: flash " +
                 Hex2(flash[0x10]) + ", image " + Hex2(file[0x10]) + ")"}));
  // The log keeps its one line.
  const Lines log = cli_testing::SplitLines(out.Text());
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("Verify Fail", 0) == 0; }),
            1);
  EXPECT_NE(out.Text().find("Verify Fail [7FF10010] 5 bytes differ"), std::string::npos);
}

TEST_F(RegionRun, ABlankCheckListsTheFirstEightRangesAndCountsTheRest) {
  Bytes chip(0x200000, 0xFF);
  for (std::uint32_t k = 0; k < 10; ++k) chip[0x100000 + 0x1000 * k] = 0x00;
  boards.lpt1.SetFlashImage(chip);
  EXPECT_EQ(Run({"--simulate", "--length", "64K", "blank-check"}), cli::kExitFailed);
  const Lines said = ErrLines();
  ASSERT_EQ(said.size(), 9u) << err.Text();
  EXPECT_EQ(said[0],
            "zelvok-jtag-cli: blank-check: 7FF00000: 1 byte differs, flash holds 00 where 0xFF "
            "was expected");
  EXPECT_EQ(said[7].substr(0, 38), "zelvok-jtag-cli: blank-check: 7FF07000");
  EXPECT_EQ(said[8],
            "zelvok-jtag-cli: blank-check: the flash is not erased: 10 bytes in 10 ranges, the "
            "first 8 above read other than FF, the first at 7FF00000; erase it first");
}

// A dump of the 1 MB window verified with --size 2M meets the other half of the chip.
TEST_F(RegionRun, AOneMegabyteDumpComparedWithTheLowerHalfIsSaidToBeOfTheOtherHalf) {
  ASSERT_EQ(Run({"--simulate", "read", Path("upper.bin")}), cli::kExitDone);
  EXPECT_EQ(Run({"--simulate", "--size", "2M", "verify", Path("upper.bin")}), cli::kExitFailed);
  EXPECT_NE(ErrLines().back().find("(1048576 bytes differ in 1 range; first at 7FE00000: flash "),
            std::string::npos)
      << ErrLines().back();
  EXPECT_NE(ErrLines().back().find("): the file may be a dump of the other 1 MB half, "
                                   "7FF00000..7FFFFFFF (verify it with --size 1M)"),
            std::string::npos)
      << ErrLines().back();
}

TEST_F(RegionRun, AFileLongerThanTheRegionIsRefusedBeforeTheBoard) {
  const std::string path = File("big.bin", Bytes(8192, 0xFF));
  EXPECT_EQ(Run({"--simulate", "--offset", "0xFF000", "verify", path}), cli::kExitFailed);
  EXPECT_EQ(ErrLines(), Lines{"zelvok-jtag-cli: verify: " + path +
                              " holds 8192 bytes, more than the 4096-byte region "
                              "7FFFF000..7FFFFFFF (--offset, --length); the board was not "
                              "touched"});
  EXPECT_EQ(PortAccesses(), 0u);
}

TEST_F(RegionRun, VerboseNamesTheRegion) {
  ASSERT_EQ(Run({"--simulate", "-v", "--offset", "0x10000", "--length", "64K", "blank-check"}),
            cli::kExitFailed);
  EXPECT_EQ(ErrLines().at(1),
            "zelvok-jtag-cli: blank-check: region 7FF10000..7FF1FFFF: 65536 bytes from offset "
            "0x10000 of the window 7FF00000..7FFFFFFF");
}

}  // namespace
