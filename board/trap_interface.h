// What the tool relies on of the trap handler, the target program that connect loads and that
// erase and write command: where its image goes, how its start pointers follow from the image's
// size, its mailbox, the two commands and the wait for their completion.
#pragma once

#include <cstdint>
#include <functional>

#include "link/debug_link.h"

namespace board {

constexpr std::uint32_t TrapLoadAddress = 0x80000140;   // trap.bin goes here, unchanged
constexpr std::uint32_t kTrapWptrAddress = 0x80000048;  // the trap's workspace pointer
constexpr std::uint32_t kTrapIptrAddress = 0x8000004C;  // the trap's instruction pointer
// Below the image, from 0x80000000 up, lie the 80 words connect clears.
constexpr std::uint32_t kTrapAreaBase = 0x80000000;
constexpr std::uint32_t kTrapAreaWords = 80;
constexpr std::uint32_t kTrapAreaFill = 0x80000000;
// Room between the end of the image, rounded down to whole words, and the workspace.
constexpr std::uint32_t kTrapWorkspaceGap = 8;
constexpr std::uint32_t kWordBytes = 4;
constexpr std::uint32_t kWordAlignMask = kWordBytes - 1;

// The mailbox: 32-bit words at TrapWptr, as offsets from it.
struct TrapMailbox {
  static constexpr std::uint32_t Command = 0;  // the command; the trap sets bit 0 when done
  static constexpr std::uint32_t Dest = 4;     // program: flash address of the first byte
  static constexpr std::uint32_t Source = 8;   // program: always TrapWptr + Buffer
  static constexpr std::uint32_t Length = 12;  // program: byte count, 1 to kTrapBufferSize
  static constexpr std::uint32_t Base = 16;    // erase and program: the capacity's flash base
  // Our own handler's two words: how far its command came (erase: blocks, program: bytes), and
  // where a failed one failed.
  static constexpr std::uint32_t Progress = 20;
  static constexpr std::uint32_t FailAddress = 24;
  static constexpr std::uint32_t Buffer = 28;  // program: the data
};
constexpr std::uint32_t kTrapBufferSize = 4096;

constexpr std::uint32_t TrapCmdProgram = 0x100;  // program Length bytes from Source at Dest
constexpr std::uint32_t TrapCmdErase = 0x400;    // erase the flash at Base
constexpr std::uint32_t kTrapDoneBit = 0x1;      // set by the trap in the command word

// The workspace pointer connect gives a trap image of `length` bytes at `load`: just past the
// image rounded down to whole words, plus the gap.
constexpr std::uint32_t TrapStartWptr(std::uint32_t length, std::uint32_t load = TrapLoadAddress) {
  return load + length - (length & kWordAlignMask) + kTrapWorkspaceGap;
}

// True for a workspace pointer that some connect can have set: word-aligned, not below the
// pointer of an empty image, and low enough that the mailbox and its buffer end at or below
// the top of the address space. Anything else is RAM that no connect wrote.
bool TrapWptrPlausible(std::uint32_t wptr);

enum class TrapStatus {
  kBusy,    // the word has kTrapDoneBit clear
  kDone,    // it has kTrapDoneBit set
  kFailed,  // it could not be read
};

// One status read of the completion wait: the command word at `wptr`, into `status` (0 when
// the read failed). kExact: one PeekWord. kChecked: a read that fails is read again
// (ReadWordAgainOnFailure); and once the link has shown noise, a word with kTrapDoneBit set is
// believed only when two more whole reads give the same word, since one flipped bit would take
// a busy trap for done.
TrapStatus ReadTrapStatus(debuglink::DebugLink& link, std::uint32_t wptr, std::uint32_t& status);

enum class TrapWait {
  kDone,         // a read showed kTrapDoneBit
  kFailed,       // the reads ran out: the trap never said done
  kLinkDropped,  // a status read failed, and its reads again with it
  kStopped,      // `stop` said so before a read; the command may still run on the target
};

// The completion wait: reads the command word at `wptr` with ReadTrapStatus up to `limit`
// times, back to back, without delay and without letting events in. kDone as soon as a read
// shows kTrapDoneBit. kLinkDropped when a read fails, kFailed when the reads run out. `status`
// is the word of the last read, 0 when that read failed. Between two reads the link is quiet:
// when `stop` is given and answers true there, the wait ends kStopped (the window gives none).
TrapWait WaitTrapCompletion(debuglink::DebugLink& link, std::uint32_t wptr, int limit,
                            std::uint32_t& status, const std::function<bool()>& stop = {});

}  // namespace board
