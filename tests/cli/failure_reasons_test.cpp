// The reasons that name what the tool knows: made from the tables they speak of, so that a CPU
// added to the table is one the reason names.
#include "cli/failure_reasons.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UnknownCpuReason, NamesEveryCpuTheTableKnows) {
  program::Outcome outcome = program::Failed(program::Failure::kUnknownCpu);
  outcome.value = 0x10123041;
  cli::CommandContext context;
  context.id = cli::CommandId::kDetect;
  context.port = "LPT1";
  context.port_base = 0x378;
  const std::string reason = cli::FailureReason(outcome, context);
  EXPECT_NE(reason.find("has CPU field 123, which names no CPU this tool knows (STi5500 to "
                        "STi5518, ST20-TP2, ST20-TP4); nothing was changed on the board"),
            std::string::npos)
      << reason;
}

}  // namespace
