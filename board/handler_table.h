// Our own trap handler, as the host sees it: the words it writes into the mailbox's command
// word, its failure causes, and the table it keeps at fixed places of its image. The places and
// values are the assembled handler's own (the generated header); this header only gives them
// the host's names and reads them apart.
#pragma once

#include <cstdint>

#include "board/trap_interface.h"
#include "trap/trap_layout.h"

namespace board {

// The mailbox's two words of ours are where the handler keeps them.
static_assert(TrapMailbox::Progress == trap_layout::MailboxProgress);
static_assert(TrapMailbox::FailAddress == trap_layout::MailboxFailAddress);
static_assert(TrapCmdProgram == trap_layout::CmdProgram && TrapCmdErase == trap_layout::CmdErase);

// Probe the flash (when not yet probed) and fill the findings.
constexpr std::uint32_t TrapCmdIdentify = trap_layout::CmdIdentify;

// Every word the handler writes into the command word has a non-zero top byte; the host's own
// idle word (kTrapIdleWord) has none, so the two can never be taken for each other.
constexpr std::uint32_t kHandlerWordTop = 0xFF000000;
constexpr std::uint32_t kHandlerIdle = trap_layout::WordIdle;
constexpr std::uint32_t kHandlerBusyTop = trap_layout::WordBusy;
constexpr std::uint32_t kHandlerDoneTop = trap_layout::WordDone;
constexpr std::uint32_t kHandlerFailedTop = trap_layout::WordFailed;
// A failure word: the cause in bits 16..23, the command in the low bits.
constexpr int kFailCauseShift = 16;
constexpr std::uint32_t kFailCauseMask = 0xFF;
constexpr std::uint32_t kFailCommandMask = 0xFFFF;

// The word the handler leaves while `command` runs, once it is done, and when it failed with
// `cause`.
constexpr std::uint32_t HandlerBusyWord(std::uint32_t command) {
  return kHandlerBusyTop | command;
}
constexpr std::uint32_t HandlerDoneWord(std::uint32_t command) {
  return kHandlerDoneTop | command | kTrapDoneBit;
}
constexpr std::uint32_t HandlerFailedWord(std::uint32_t command, std::uint32_t cause) {
  return kHandlerFailedTop | (cause << kFailCauseShift) | command;
}

// Why a command failed (the word's cause and TableCause).
enum class HandlerCause : std::uint32_t {
  kNone = 0,
  kNoFlash = trap_layout::CauseNoFlash,            // no CFI, IDs in no table
  kWordNotTaken = trap_layout::CauseWordNotTaken,  // address: the word that did not program
  kEraseNotDone = trap_layout::CauseEraseNotDone,  // address: the block that did not erase
  kOutside = trap_layout::CauseOutside,            // address: Dest
  kLocked = trap_layout::CauseLocked,              // address: the block that stays locked
  kBadBase = trap_layout::CauseBadBase,            // address: Base
  kChipSmaller = trap_layout::CauseChipSmaller,    // address: Base
  kChipBusy = trap_layout::CauseChipBusy,          // address: the chip's base
};

// The table: words at fixed offsets of the image, read at TrapLoadAddress + offset.
constexpr std::uint32_t HandlerTableAddress(std::uint32_t offset) {
  return TrapLoadAddress + offset;
}
constexpr std::uint32_t kHandlerIdentity = trap_layout::HandlerIdentity;
constexpr std::uint32_t kHandlerVersion = trap_layout::HandlerVersion;
constexpr std::uint32_t kHandlerStateBusy = trap_layout::StateBusy;
constexpr std::uint32_t kFindingsReady = trap_layout::FindingsReady;
constexpr std::uint32_t kFindingsNoFlash = trap_layout::FindingsNoFlash;
// The erase-block regions: four of (start offset from the chip's base, block size, blocks).
constexpr std::uint32_t kRegionSlots = 4;
constexpr std::uint32_t kRegionWords = 3;

}  // namespace board
