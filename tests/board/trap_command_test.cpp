// What a word read from the command word says of the command the host wrote there: any handler's
// rule knows only the command and its done bit; our own handler's words each have a top byte of
// their own, so that none is ever taken for another command or for the host's idle word.
#include <gtest/gtest.h>

#include <string>

#include "board/trap_command.h"

namespace {

using board::HandlerCause;
using board::TrapWords;
using board::WordSays;

struct WordCase {
  const char* name;
  std::uint32_t word;
  std::uint32_t command;
  TrapWords words;
  WordSays says;
  HandlerCause cause;
};

class CommandWordRule : public ::testing::TestWithParam<WordCase> {};

TEST_P(CommandWordRule, SaysWhetherTheCommandWasTaken) {
  const WordCase& c = GetParam();
  const board::CommandWordReading reading = board::ReadCommandWord(c.word, c.command, c.words);
  EXPECT_EQ(reading.says, c.says);
  EXPECT_EQ(reading.cause, c.cause);
}

constexpr TrapWords kOurs = TrapWords::kOurHandler;
constexpr TrapWords kAnyHandler = TrapWords::kAnyHandler;
constexpr HandlerCause kNone = HandlerCause::kNone;

INSTANTIATE_TEST_SUITE_P(
    Words, CommandWordRule,
    ::testing::Values(
        WordCase{"HostsIdleWord", 0x00000001, 0x400, kOurs, WordSays::kNotTaken, kNone},
        WordCase{"HandlersIdleWord", 0xD0000001, 0x400, kOurs, WordSays::kNotTaken, kNone},
        WordCase{"TheCommandItself", 0x00000400, 0x400, kOurs, WordSays::kTaken, kNone},
        WordCase{"BusyWithIt", 0xB5000400, 0x400, kOurs, WordSays::kTaken, kNone},
        WordCase{"DoneWithIt", 0xD0000401, 0x400, kOurs, WordSays::kDone, kNone},
        WordCase{"DoneWithAPiece", 0xD0000101, 0x100, kOurs, WordSays::kDone, kNone},
        WordCase{"IdentifyDone", 0xD0000201, 0x200, kOurs, WordSays::kDone, kNone},
        WordCase{"AWordThatDidNotTake", 0xFA020100, 0x100, kOurs, WordSays::kFailed,
                 HandlerCause::kWordNotTaken},
        WordCase{"ABlockThatDidNotErase", 0xFA030400, 0x400, kOurs, WordSays::kFailed,
                 HandlerCause::kEraseNotDone},
        WordCase{"NoFlash", 0xFA010200, 0x200, kOurs, WordSays::kFailed, HandlerCause::kNoFlash},
        WordCase{"ALockedBlock", 0xFA050100, 0x100, kOurs, WordSays::kFailed,
                 HandlerCause::kLocked},
        // Words about another command prove nothing of this one.
        WordCase{"BusyWithAnother", 0xB5000100, 0x400, kOurs, WordSays::kUnknown, kNone},
        WordCase{"DoneWithAnother", 0xD0000101, 0x400, kOurs, WordSays::kUnknown, kNone},
        WordCase{"FailedAnother", 0xFA030400, 0x100, kOurs, WordSays::kUnknown, kNone},
        // Our handler never sets the done bit alone: that word is no proof from it.
        WordCase{"TheDoneBitAlone", 0x00000401, 0x400, kOurs, WordSays::kUnknown, kNone},
        WordCase{"AWrongBit", 0x00000402, 0x400, kOurs, WordSays::kUnknown, kNone},
        // Any other handler: the rule as it always was.
        WordCase{"AnyHandlersIdle", 0x00000001, 0x400, kAnyHandler, WordSays::kNotTaken, kNone},
        WordCase{"AnyHandlerTookIt", 0x00000400, 0x400, kAnyHandler, WordSays::kTaken, kNone},
        WordCase{"AnyHandlerDone", 0x00000401, 0x400, kAnyHandler, WordSays::kDone, kNone},
        WordCase{"AnyHandlersRuleKnowsNotOurWords", 0xB5000400, 0x400, kAnyHandler,
                 WordSays::kUnknown, kNone},
        WordCase{"AnyHandlersRuleKnowsNotOurIdle", 0xD0000001, 0x400, kAnyHandler,
                 WordSays::kUnknown, kNone}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
