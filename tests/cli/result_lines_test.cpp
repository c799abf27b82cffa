// What of a result line the runs do not pin down: the seconds, rounded to a tenth, and the
// stream's name where a dump or an image is one. The rest of each line the run tests check.
#include "cli/result_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cli::CommandId;

struct ResultCase {
  const char* name;
  CommandId id;
  program::Outcome outcome;
  cli::CommandContext context;
  std::string line;
};

// The SHA-256 of "abc", standing for whatever the command's bytes were.
constexpr const char* kSha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::string WithSha(const char* line) {
  return std::string(line) + ", SHA-256 " + kSha;
}

program::Outcome Written(std::uint64_t bytes, std::uint32_t pieces, std::uint32_t skipped) {
  program::Outcome outcome;
  outcome.sha256 = kSha;
  outcome.count = bytes;
  outcome.pieces = pieces;
  outcome.pieces_skipped = skipped;
  return outcome;
}

program::Outcome Counted(std::uint64_t bytes, const char* sha256 = kSha) {
  program::Outcome outcome;
  outcome.count = bytes;
  outcome.sha256 = sha256;
  return outcome;
}

cli::CommandContext Context(CommandId id, std::string file = "", bool stream = false,
                            bool verified = false, double seconds = 0) {
  cli::CommandContext context;
  context.id = id;
  context.file = std::move(file);
  context.stream = stream;
  context.read_back = verified;
  context.seconds = seconds;
  context.window = {program::kFlashBase2Mb, program::kFlashSize2Mb};
  return context;
}

// The same for a command given --offset 0x10000 --length 64K of the 2 MB window.
cli::CommandContext InRegion(CommandId id, std::string file = "") {
  cli::CommandContext context = Context(id, std::move(file), false, false, 4.94);
  context.region = program::FlashWindow{program::kFlashBase2Mb + 0x10000, 0x10000};
  return context;
}

class ResultLines : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ResultLines, SayWhatTheCommandDidInOneLine) {
  const ResultCase& c = GetParam();
  cli::CommandContext context = c.context;
  context.id = c.id;
  EXPECT_EQ(cli::ResultLine(c.outcome, context), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ResultLines,
    ::testing::Values(
        ResultCase{"AWriteWithoutItsReadBack", CommandId::kWrite, Written(4096, 1, 0),
                   Context(CommandId::kWrite, "img.bin", false, false, 0.25),
                   WithSha("4096 bytes written in 0.2 s")},
        ResultCase{"AReadIntoAFile", CommandId::kRead, Counted(2097152),
                   Context(CommandId::kRead, "backup.bin", false, false, 2.04),
                   WithSha("2097152 bytes read into backup.bin in 2.0 s")},
        ResultCase{"AReadOntoStandardOutput", CommandId::kRead, Counted(1048576),
                   Context(CommandId::kRead, "-", true, false, 1.0),
                   WithSha("1048576 bytes read into standard output in 1.0 s")},
        ResultCase{"AVerifyOfStandardInput", CommandId::kVerify, Counted(9000),
                   Context(CommandId::kVerify, "-", true),
                   WithSha("9000 bytes match standard input")},
        ResultCase{"ARegionRead", CommandId::kRead, Counted(65536),
                   InRegion(CommandId::kRead, "boot.bin"),
                   WithSha("65536 bytes at 7FE10000..7FE1FFFF into boot.bin in 4.9 s")},
        // A file shorter than the region: the line names the bytes compared.
        ResultCase{"ARegionVerifyOfAShorterFile", CommandId::kVerify, Counted(4096),
                   InRegion(CommandId::kVerify, "boot.bin"),
                   WithSha("4096 bytes at 7FE10000..7FE10FFF match boot.bin")},
        ResultCase{"ARegionBlankCheck", CommandId::kBlankCheck, program::Outcome{},
                   InRegion(CommandId::kBlankCheck), "all 0xFF (7FE10000..7FE1FFFF)"},
        ResultCase{"ARegionAtTheWindowsEnd", CommandId::kRead, Counted(4),
                   [] {
                     cli::CommandContext context = InRegion(CommandId::kRead, "last.bin");
                     context.region = program::FlashWindow{0x7FFFFFFC, 4};
                     return context;
                   }(),
                   WithSha("4 bytes at 7FFFFFFC..7FFFFFFF into last.bin in 4.9 s")},
        // Never a checksum that is not one.
        ResultCase{"AReadWhoseChecksumFailed", CommandId::kRead, Counted(1048576, ""),
                   Context(CommandId::kRead, "backup.bin", false, false, 1.0),
                   "1048576 bytes read into backup.bin in 1.0 s, no SHA-256 (the system's hash "
                   "failed)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Connect's lines about our own handler and the chip it found.
program::FlashFindings Chip(std::uint32_t set, bool cfi, std::uint32_t width, std::uint32_t size,
                            std::uint32_t blocks, std::uint32_t maker, std::uint32_t device) {
  program::FlashFindings f;
  f.usable = true;
  f.command_set = set;
  f.cfi = cfi;
  f.bus_width = width;
  f.chip_size = size;
  f.block_count = blocks;
  f.maker = maker;
  f.device = device;
  return f;
}

struct ChipCase {
  const char* name;
  program::FlashFindings findings;
  const char* note;
  const char* larger;  // the warning for the 1 MB window, "" for none
};

class ChipNotes : public ::testing::TestWithParam<ChipCase> {};

TEST_P(ChipNotes, NameWhatTheHandlerFound) {
  const ChipCase& c = GetParam();
  EXPECT_EQ(cli::FlashNote(c.findings), c.note);
  EXPECT_EQ(cli::ChipLargerNote(c.findings, {program::kFlashBase1Mb, program::kFlashSize1Mb}),
            c.larger);
  EXPECT_EQ(cli::ChipLargerNote(c.findings, {program::kFlashBase2Mb, program::kFlashSize2Mb}), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ChipNotes,
    ::testing::Values(
        ChipCase{"AmdTopBoot2Mb", Chip(2, true, 2, 0x200000, 35, 0x01, 0x22C4),
                 "flash: CFI command set 0002 (AMD/JEDEC), x16, 2 MB, 35 erase blocks, maker 01 "
                 "device 22C4",
                 "warning: the flash chip is 2 MB, larger than the 1 MB window of --size: erase, "
                 "write and read cover 7FF00000..7FFFFFFF only; use --size 2M for all of it"},
        ChipCase{"AmdByteWide1Mb", Chip(2, true, 1, 0x100000, 19, 0x01, 0xDA),
                 "flash: CFI command set 0002 (AMD/JEDEC), x8, 1 MB, 19 erase blocks, maker 01 "
                 "device DA",
                 ""},
        ChipCase{"IntelWithLockedBlocks", Chip(3, true, 2, 0x200000, 39, 0x89, 0x88C3),
                 "flash: CFI command set 0003 (Intel/Sharp), x16, 2 MB, 39 erase blocks, maker 89 "
                 "device 88C3",
                 "warning: the flash chip is 2 MB, larger than the 1 MB window of --size: erase, "
                 "write and read cover 7FF00000..7FFFFFFF only; use --size 2M for all of it"},
        ChipCase{"WithoutCfi", Chip(2, false, 2, 0x100000, 19, 0xC2, 0x22DA),
                 "flash: ID table, command set 0002 (AMD/JEDEC), x16, 1 MB, 19 erase blocks, "
                 "maker C2 device 22DA",
                 ""},
        ChipCase{"NoneItKnows",
                 [] {
                   program::FlashFindings f;
                   f.maker = 0x1F;
                   f.device = 0x0D;
                   return f;
                 }(),
                 "flash: no chip the trap handler knows (maker 1F device 0D)", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectLine, SaysWhetherOurOwnHandlerRuns) {
  cli::CommandContext context = Context(CommandId::kConnect);
  context.trap_image = "/usr/share/zelvok-jtag/trap.bin";
  context.trap_length = 812;
  const std::string start = "trap handler started (/usr/share/zelvok-jtag/trap.bin, 812 bytes): ";
  context.handler_looked = true;
  context.our_handler = true;
  EXPECT_EQ(cli::ResultLine({}, context), start + "Zelvok Jtag's own handler, version 1, runs");
  context.our_handler = false;
  EXPECT_EQ(cli::ResultLine({}, context),
            start + "not Zelvok Jtag's own handler (no live identity)");
  context.handler_looked = false;
  EXPECT_EQ(cli::ResultLine({}, context), start + "not looked at with --exact");
}

}  // namespace
