// What a command that succeeded says in English, one line, as a script at the bench reads it.
#include "cli/result_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cli::CommandId;

struct ResultCase {
  const char* name;
  CommandId id;
  program::Outcome outcome;
  cli::ResultContext context;
  const char* line;
};

program::Outcome Written(std::uint64_t bytes, std::uint32_t pieces, std::uint32_t skipped) {
  program::Outcome outcome;
  outcome.count = bytes;
  outcome.pieces = pieces;
  outcome.pieces_skipped = skipped;
  return outcome;
}

program::Outcome Counted(std::uint64_t bytes) {
  program::Outcome outcome;
  outcome.count = bytes;
  return outcome;
}

program::Outcome Identified(std::uint32_t idcode) {
  program::Outcome outcome;
  outcome.value = idcode;
  return outcome;
}

cli::ResultContext Context(CommandId id, std::string file = "", bool stream = false,
                           bool verified = false, double seconds = 0) {
  cli::ResultContext context;
  context.id = id;
  context.file = std::move(file);
  context.stream = stream;
  context.verified = verified;
  context.seconds = seconds;
  context.window = {program::kFlashBase2Mb, program::kFlashSize2Mb};
  return context;
}

cli::ResultContext Connected(std::string image, std::uint32_t length) {
  cli::ResultContext context = Context(CommandId::kConnect);
  context.trap_image = std::move(image);
  context.trap_length = length;
  return context;
}

class ResultLines : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ResultLines, SayWhatTheCommandDidInOneLine) {
  const ResultCase& c = GetParam();
  cli::ResultContext context = c.context;
  context.id = c.id;
  EXPECT_EQ(cli::ResultLine(c.outcome, context), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ResultLines,
    ::testing::Values(
        ResultCase{"AProvedWriteThatLeftPiecesOut", CommandId::kWrite, Written(1258291, 308, 204),
                   Context(CommandId::kWrite, "img.bin", false, true, 3.14),
                   "1258291 bytes written (204 of 308 pieces all 0xFF, not sent) and verified in "
                   "3.1 s"},
        ResultCase{"AWriteWithoutItsReadBack", CommandId::kWrite, Written(4096, 1, 0),
                   Context(CommandId::kWrite, "img.bin", false, false, 0.25),
                   "4096 bytes written in 0.2 s"},
        ResultCase{"AReadIntoAFile", CommandId::kRead, Counted(2097152),
                   Context(CommandId::kRead, "backup.bin", false, false, 2.04),
                   "2097152 bytes read into backup.bin in 2.0 s"},
        ResultCase{"AReadOntoStandardOutput", CommandId::kRead, Counted(1048576),
                   Context(CommandId::kRead, "-", true, false, 1.0),
                   "1048576 bytes read into standard output in 1.0 s"},
        ResultCase{"AnErase", CommandId::kErase, program::Outcome{}, Context(CommandId::kErase),
                   "flash window 7FE00000..7FFFFFFF erased"},
        ResultCase{"AConnect", CommandId::kConnect, program::Outcome{}, Connected("trap.bin", 1000),
                   "trap handler started (trap.bin, 1000 bytes)"},
        ResultCase{"AVerify", CommandId::kVerify, Counted(2097152),
                   Context(CommandId::kVerify, "img.bin"), "2097152 bytes match img.bin"},
        ResultCase{"AVerifyOfStandardInput", CommandId::kVerify, Counted(9000),
                   Context(CommandId::kVerify, "-", true), "9000 bytes match standard input"},
        ResultCase{"ABlankCheck", CommandId::kBlankCheck, program::Outcome{},
                   Context(CommandId::kBlankCheck), "all 0xFF (7FE00000..7FFFFFFF)"},
        ResultCase{"ADetectThatKnowsTheCpu", CommandId::kDetect, Identified(0x0D9D9041),
                   Context(CommandId::kDetect), "IDCODE 0D9D9041, STi5500"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
