// Giving the trap handler a command over a link that may hide an acknowledge. The command word
// is the trap's as well as ours: the trap sets its done bit there. Unlike the parameters, which
// only the host writes, the word is therefore written again only when reads prove that the trap
// did not take it. The exact link writes it once, as the reference commands do.
#pragma once

#include <cstdint>

#include "board/handler_table.h"
#include "board/trap_interface.h"
#include "link/debug_link.h"
#include "program/command.h"

namespace board {

// A command word the trap leaves alone: its done bit set, as the trap leaves a command it has
// carried out, and no command. Written on the checked link before a command's parameters, it
// tells the new command's done word from the last one's, which reads the same (0x101 after
// every piece).
constexpr std::uint32_t kTrapIdleWord = kTrapDoneBit;
// Reads of the command word a look may spend to find two clean ones in a row that agree.
constexpr int kStatusReadsToAgree = 6;

// Whose words the command word may hold: any trap handler, which only sets the done bit of the
// command it carried out, or ours, whose every word has a non-zero top byte.
enum class TrapWords : std::uint8_t { kAnyHandler, kOurHandler };

// What a command word read after `command` was written says of it.
enum class WordSays : std::uint8_t {
  kNotTaken,  // an idle word: the host's kTrapIdleWord, or our handler's
  kTaken,     // the command itself, or our handler's busy word for it: it is, or will be, run
  kDone,      // the command with its done bit (any handler), or our handler's done word for it
  kFailed,    // our handler's failure word for it; `cause` says why
  kUnknown,   // anything else: no proof either way
};
struct CommandWordReading {
  WordSays says = WordSays::kUnknown;
  HandlerCause cause = HandlerCause::kNone;  // kFailed only
};

// The rule for a word read from the command word after `command` went out. kAnyHandler knows the
// command, the command with its done bit and kTrapIdleWord; kOurHandler knows the command and
// its own words for it, HandlerBusyWord, HandlerDoneWord and a failure word whose low bits
// name the command, and both idle words.
CommandWordReading ReadCommandWord(std::uint32_t word, std::uint32_t command, TrapWords words);

// Reads the command word at `wptr` until two clean reads in a row (LastCommandClean) give the
// same word, at most kStatusReadsToAgree reads; a read after one that failed or disagreed
// begins with the bare acknowledge (PeekWordAgain). True with that word; false and 0 when no
// two agreed.
bool ReadTrapStatusAgreed(debuglink::DebugLink& link, std::uint32_t wptr, std::uint32_t& status);

// Before a command's parameters, on the checked link: kTrapIdleWord into the command word at
// `wptr`, sent again when its acknowledges did not all come (PokeWordRepeatable), since the
// trap, done with the last command, leaves the word alone. Only after a command completed.
// False when no write of it was acknowledged. The exact link writes nothing here: true.
bool MarkTrapIdle(debuglink::DebugLink& link, std::uint32_t wptr);

enum class TrapIssue {
  kGiven,   // the write was acknowledged, or reads proved that the trap has the command
  kFailed,  // not given: the write was not acknowledged and, on the checked link, reads proved
            // each time it went out that the trap did not take it
  kUnsure,  // the write was not acknowledged and reads could not tell whether the trap took it
};

// Writes `command` into the command word at `wptr`. On the checked link, when the write's
// acknowledges did not all come, the word is looked at (ReadTrapStatusAgreed) and read by the
// rule of `words` (ReadCommandWord): an idle word proves that the trap did not take it, and it
// is sent again (PokeWordAgain), up to kRewrites times; a word that says taken, done or failed
// proves that the trap has it. MarkTrapIdle must have come first. `status` is the word the last
// look agreed on: 0 without a look, or when no two reads agreed; `agreed` says which.
TrapIssue GiveTrapCommand(debuglink::DebugLink& link, std::uint32_t wptr, std::uint32_t command,
                          std::uint32_t& status, bool& agreed,
                          TrapWords words = TrapWords::kAnyHandler);

// The failure of a command whose word GiveTrapCommand left kUnsure: `address` is the erase base
// or the piece's Dest, `status` and `agreed` what the look found.
program::Outcome TrapCommandUnsure(std::uint32_t address, std::uint32_t status, bool agreed);

}  // namespace board
