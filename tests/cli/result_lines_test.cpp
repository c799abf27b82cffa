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

cli::CommandContext Context(CommandId id, std::string file = "", bool stream = false,
                            bool verified = false, double seconds = 0) {
  cli::CommandContext context;
  context.id = id;
  context.file = std::move(file);
  context.stream = stream;
  context.read_back = verified;
  context.seconds = seconds;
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
    ::testing::Values(ResultCase{"AWriteWithoutItsReadBack", CommandId::kWrite, Written(4096, 1, 0),
                                 Context(CommandId::kWrite, "img.bin", false, false, 0.25),
                                 "4096 bytes written in 0.2 s"},
                      ResultCase{"AReadIntoAFile", CommandId::kRead, Counted(2097152),
                                 Context(CommandId::kRead, "backup.bin", false, false, 2.04),
                                 "2097152 bytes read into backup.bin in 2.0 s"},
                      ResultCase{"AReadOntoStandardOutput", CommandId::kRead, Counted(1048576),
                                 Context(CommandId::kRead, "-", true, false, 1.0),
                                 "1048576 bytes read into standard output in 1.0 s"},
                      ResultCase{"AVerifyOfStandardInput", CommandId::kVerify, Counted(9000),
                                 Context(CommandId::kVerify, "-", true),
                                 "9000 bytes match standard input"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
