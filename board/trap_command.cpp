/*
 * Gets a command word to the trap over a link that may lose acknowledges, and judges by reading
 * the word back whether the trap has it. MarkTrapIdle first puts down a word that cannot be
 * mistaken for the new command's. GiveTrapCommand then writes the command and, when that is not
 * acknowledged, goes through ReadTrapStatusAgreed and ReadCommandWord before any rewrite. Doubt
 * ends in kUnsure, which TrapCommandUnsure turns into an outcome.
 */
#include "board/trap_command.h"

#include <optional>

namespace board {

bool ReadTrapStatusAgreed(debuglink::DebugLink& link, std::uint32_t wptr, std::uint32_t& status) {
  status = 0;
  const std::uint32_t at = wptr + TrapMailbox::Command;
  std::optional<std::uint32_t> before;  // the last read, when it was clean
  bool again = false;
  for (int read = 0; read < kStatusReadsToAgree; ++read) {
    std::uint32_t word = 0;
    const bool ok = again ? link.PeekWordAgain(at, word) : link.PeekWord(at, word);
    const bool clean = ok && link.LastCommandClean();
    // An empty `before` equals no word, so neither the first read nor one after an unclean read
    // can end the loop. Clean reads of A, B, B return B at the third.
    if (clean && before == word) {
      status = word;
      return true;
    }
    // Only the planned second read after a clean first one goes without the acknowledge.
    again = !clean || before.has_value();
    before = clean ? std::optional<std::uint32_t>(word) : std::nullopt;
  }
  return false;
}

bool MarkTrapIdle(debuglink::DebugLink& link, std::uint32_t wptr) {
  if (link.Mode != debuglink::LinkMode::kChecked) return true;
  return link.PokeWordRepeatable(wptr + TrapMailbox::Command, kTrapIdleWord);
}

CommandWordReading ReadCommandWord(std::uint32_t word, std::uint32_t command, TrapWords words) {
  if (word == command) return {WordSays::kTaken};
  if (word == kTrapIdleWord) return {WordSays::kNotTaken};
  // After command 0x100 the word 0x101 says done; after 0x400 the same word is kUnknown.
  if (words == TrapWords::kAnyHandler)
    return {word == (command | kTrapDoneBit) ? WordSays::kDone : WordSays::kUnknown};
  if (word == kHandlerIdle) return {WordSays::kNotTaken};
  if (word == HandlerBusyWord(command)) return {WordSays::kTaken};
  if (word == HandlerDoneWord(command)) return {WordSays::kDone};
  if ((word & kHandlerWordTop) == kHandlerFailedTop && (word & kFailCommandMask) == command)
    return {WordSays::kFailed,
            static_cast<HandlerCause>((word >> kFailCauseShift) & kFailCauseMask)};
  return {};
}

TrapIssue GiveTrapCommand(debuglink::DebugLink& link, std::uint32_t wptr, std::uint32_t command,
                          std::uint32_t& status, bool& agreed, TrapWords words) {
  status = 0;
  agreed = false;
  const std::uint32_t at = wptr + TrapMailbox::Command;
  if (link.PokeWord(at, command)) return TrapIssue::kGiven;
  if (link.Mode != debuglink::LinkMode::kChecked) return TrapIssue::kFailed;
  for (int again = 0;; ++again) {
    agreed = ReadTrapStatusAgreed(link, wptr, status);
    if (!agreed) return TrapIssue::kUnsure;
    // The trap writes the word only about a command it took.
    const WordSays says = ReadCommandWord(status, command, words).says;
    if (says == WordSays::kUnknown) return TrapIssue::kUnsure;
    if (says != WordSays::kNotTaken) return TrapIssue::kGiven;
    // Tested after the look, so the last rewrite is judged too: kRewrites rewrites get up to
    // kRewrites + 1 looks.
    if (again == debuglink::kRewrites) return TrapIssue::kFailed;
    if (link.PokeWordAgain(at, command)) return TrapIssue::kGiven;
  }
}

program::Outcome TrapCommandUnsure(std::uint32_t address, std::uint32_t status, bool agreed) {
  program::Outcome why = program::Failed(program::Failure::kTrapCommandUnsure);
  why.address = address;
  why.value = status;
  // Tells an agreed word of 0 from the 0 left when no reads agreed.
  why.count = agreed ? 1 : 0;
  return why;
}

}  // namespace board
