// The reasons that name what the tool knows: made from the tables they speak of, so that a CPU
// added to the table is one the reason names.
#include "cli/failure_reasons.h"

#include <gtest/gtest.h>

#include <string>

#include "board/handler_table.h"
#include "cli/stop_signals.h"

namespace {

// Checks the sentences cli::FailureReason builds from a program::Outcome and a
// cli::CommandContext. No board or port takes part: each outcome is filled in by hand. In the
// parameterised part a HandlerCase row goes through HandlerOutcome, the context is filled to
// match, and the result is compared with the row's whole text. The first test looks for a fragment
// only, and the last one compares whole texts for stopped runs. Rewording a reason therefore means
// changing the matching text here as well.
TEST(UnknownCpuReason, NamesEveryCpuTheTableKnows) {
  program::Outcome outcome = program::Failed(program::Failure::kUnknownCpu);
  // The 123 expected below is hex and can be found in this word: 0x10123041 >> 12 is 0x10123, and
  // its low three digits are 0x123.
  outcome.value = 0x10123041;
  cli::CommandContext context;
  context.id = cli::CommandId::kDetect;
  context.port = "LPT1";
  context.port_base = 0x378;
  const std::string reason = cli::FailureReason(outcome, context);
  // Only this fragment is compared, so the sentence may begin in any way. The CPU names are
  // written out here, so a CPU added to the table can make this text change.
  EXPECT_NE(reason.find("has CPU field 123, which names no CPU this tool knows (STi5500 to "
                        "STi5518, ST20-TP2, ST20-TP4); nothing was changed on the board"),
            std::string::npos)
      << reason;
}

// What our own handler said, in plain words: the cause, the address and what to do next.
struct HandlerCase {
  const char* name;
  cli::CommandId id;
  program::Failure failure;
  // The meaning depends on the failure: the cause for kHandlerFailed, the busy word for
  // kHandlerBusy, the window's size in bytes for kChipSmaller. The kHandlerStalled row leaves it
  // 0.
  std::uint32_t value;
  std::uint32_t address;
  // This too is read by failure: blocks done for kHandlerBusy, milliseconds without progress for
  // kHandlerStalled, the chip's size in bytes for kChipSmaller, 0 in the kHandlerFailed rows.
  std::uint64_t count;
  std::string reason;
};

program::Outcome HandlerOutcome(const HandlerCase& c) {
  program::Outcome outcome = program::Failed(c.failure);
  outcome.value = c.value;
  outcome.address = c.address;
  outcome.count = c.count;
  // A row has no columns for these two, so the numbers behind "(3 of 19 blocks done)" are set
  // here. Another stalled row would get the same pair.
  if (c.failure == program::Failure::kHandlerStalled) {
    outcome.blocks_done = 3;
    outcome.blocks_total = 19;
  }
  return outcome;
}

class OurHandlersReasons : public ::testing::TestWithParam<HandlerCase> {};

TEST_P(OurHandlersReasons, NameTheCauseTheAddressAndTheNextStep) {
  const HandlerCase& c = GetParam();
  cli::CommandContext context;
  context.id = c.id;
  // The reasons quote this word ("run write again", "erase would reach below the chip"), so it has
  // to agree with the id. An id other than kErase and kWrite is named connect.
  context.command = c.id == cli::CommandId::kErase   ? "erase"
                    : c.id == cli::CommandId::kWrite ? "write"
                                                     : "connect";
  context.our_handler = true;
  context.handler_looked = true;
  program::FlashFindings chip;
  // All rows get this chip, but only NoUsableFlash prints it, as two hex digits each: "maker 1F
  // device 0D".
  chip.maker = 0x1F;
  chip.device = 0x0D;
  context.findings = chip;
  EXPECT_EQ(cli::FailureReason(HandlerOutcome(c), context), c.reason);
}

using cli::CommandId;
using program::Failure;

// Row names become test names, so they must be unique and hold only characters GoogleTest accepts.
// Some texts fix a conversion: 33768 ms is printed as 33 s, rounded down. A chip of 0x100000 bytes
// under a 0x200000 window gives "1 MB" and the advice --size 1M, while 0x80000 gives "512 KB" and
// no size to choose, because not even the 1 MB window fits.
INSTANTIATE_TEST_SUITE_P(
    Cli, OurHandlersReasons,
    ::testing::Values(
        HandlerCase{"AWordThatDidNotTake", CommandId::kWrite, Failure::kHandlerFailed,
                    trap_layout::CauseWordNotTaken, 0x7FE12340, 0,
                    "the flash at 7FE12340 did not take the word: a bit there stayed 0 (not "
                    "erased) or the cell is worn; the flash holds part of the image; erase and "
                    "write again, and if it fails at the same address the chip is faulty there"},
        HandlerCase{"ABlockThatDidNotErase", CommandId::kErase, Failure::kHandlerFailed,
                    trap_layout::CauseEraseNotDone, 0x7FF20000, 0,
                    "the block at 7FF20000 did not erase within the chip's own time: power-cycle "
                    "the board, then connect and erase again; a block that fails again is worn "
                    "or protected"},
        HandlerCase{"ALockedBlock", CommandId::kErase, Failure::kHandlerFailed,
                    trap_layout::CauseLocked, 0x7FFF0000, 0,
                    "the block at 7FFF0000 stays locked: the chip's write protection holds it (a "
                    "WP# or VPP line held low on the board); release it, then connect and erase "
                    "again"},
        HandlerCase{"OutsideTheWindow", CommandId::kWrite, Failure::kHandlerFailed,
                    trap_layout::CauseOutside, 0x7FE00000, 0,
                    "the trap handler refused the piece at 7FE00000 as outside the flash window: "
                    "a fault of this tool, not of the board; the flash holds part of the image; "
                    "connect and write again"},
        HandlerCase{"NoUsableFlash", CommandId::kConnect, Failure::kHandlerFailed,
                    trap_layout::CauseNoFlash, 0, 0,
                    "no usable flash: the chip answers no CFI query and its IDs (maker 1F device "
                    "0D) are in no table of the trap handler; erase and write cannot work on it "
                    "(reading still does); nothing was changed"},
        HandlerCase{"StillBusyForAnEarlierRun", CommandId::kWrite, Failure::kHandlerBusy,
                    board::HandlerBusyWord(board::TrapCmdErase), 0, 5,
                    "the trap handler is still erasing (5 blocks done) for an earlier run, which "
                    "was stopped or killed while it worked: wait until it is done (an erase can "
                    "take a minute), then run write again; nothing was changed"},
        HandlerCase{"AnEraseThatStoodStill", CommandId::kErase, Failure::kHandlerStalled, 0,
                    0x7FF00000, 33768,
                    "the trap handler's erase of 7FF00000 (3 of 19 blocks done) made no progress "
                    "for 33 s, longer than the chip may take: the handler or the chip hangs; "
                    "power-cycle the board, then connect and erase again"},
        HandlerCase{"AChipSmallerThanTheWindow", CommandId::kErase, Failure::kChipSmaller, 0x200000,
                    0x7FE00000, 0x100000,
                    "the flash chip is 1 MB, smaller than the 2 MB window from 7FE00000: "
                    "erase would reach below the chip; use --size 1M (nothing was sent to the "
                    "flash)"},
        HandlerCase{"AChipSmallerThanEitherWindow", CommandId::kWrite, Failure::kChipSmaller,
                    0x100000, 0x7FF00000, 0x80000,
                    "the flash chip is 512 KB, smaller than the 1 MB window from 7FF00000: "
                    "write would reach below the chip; no window fits a chip this small, so erase "
                    "and write cannot work on it (nothing was sent to the flash)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST can share the suite name because the rows above run under the prefix "Cli/". One
// stop point, kTrapBusy, gives two texts here: erase names the address and the blocks done,
// connect speaks of probing and gives no numbers.
TEST(OurHandlersReasons, AStopSaysTheHandlerGoesOnAndWhatToRunNext) {
  program::Outcome outcome = program::Stopped(0x7FE00000, 0, program::StopPoint::kTrapBusy);
  outcome.blocks_done = 4;
  outcome.blocks_total = 35;
  cli::CommandContext context;
  context.id = cli::CommandId::kErase;
  context.command = "erase";
  context.signal = 2;
  context.our_handler = true;
  EXPECT_EQ(
      cli::FailureReason(outcome, context),
      "stopped by " + cli::SignalName(2) +
          " while the trap handler erased 7FE00000 (4 of 35 blocks done): the "
          "handler goes on by itself and may still be erasing; a command run while it is still "
          "at work says so and changes nothing; once it is done, run erase again");
  // The context is used again: signal and our_handler keep their values from the erase half, and
  // only the id and the command change.
  context.id = cli::CommandId::kConnect;
  context.command = "connect";
  EXPECT_EQ(cli::FailureReason(program::Stopped(0, 0, program::StopPoint::kTrapBusy), context),
            "stopped by " + cli::SignalName(2) +
                " while the trap handler probed the flash: it may still be at it; run "
                "connect again");
}

}  // namespace
