// What every command takes and gives back. The window runs a command with no arguments and
// answers its questions through its dialogs; the command line gives the file up front. A
// command reports how it ended as an outcome: the front end that prints reasons (the command
// line) turns it into its own words, the window shows only the log.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/image_input.h"
#include "program/choices.h"

namespace program {

// How a command ended, for front ends that report an exit status.
enum class CommandResult {
  kNotStarted,  // the preamble stopped it (no port); nothing was logged
  kCancelled,   // the user cancelled its file choice
  kFailed,      // it stopped on a failure that the log names
  kStopped,     // the user asked it to stop; it stopped at a safe point
  kDone,        // it ran to its end
};

// What went wrong, with the fields of Outcome each kind fills in.
enum class Failure : std::uint8_t {
  kNone,
  kPortNotReady,         // the preamble's port check refused the command
  kCancelled,            // the file choice was cancelled
  kStopped,              // address: the first address not done; count: the bytes done
  kOutOfMemory,          // detail: what could not be had
  kInternalError,        // detail: what the exception said
  kTdoStuck,             // value: the IDCODE, 00000000 or FFFFFFFF: nothing drives TDO
  kIrCaptureWrong,       // value: the instruction register's capture, not 00001
  kUnknownCpu,           // value: an IDCODE whose CPU field the table does not know
  kIdcodeUnsteady,       // value: the last IDCODE; no two scans of it agreed
  kConnectNoCpu,         // value: the IDCODE; the control word could not be read
  kHaltNotConfirmed,     // value: the control word read back
  kTrapAreaWrite,        // address: the trap-area word that could not be written
  kTrapImageUnreadable,  // file, detail
  kTrapImageLoad,        // address: where the block write of the image failed
  kTrapPointers,         // a pointer read or write failed
  kJtiptrUnreadable,     // JTiptr could not be read after the start
  kTrapNotStarted,       // value: JTiptr, outside the trap handler's range
  kNoCpu,                // the CPU check (a read of 0x3000) got no answer
  kTrapWptrUnreadable,   // the workspace pointer could not be read
  kTrapWptrImplausible,  // value: a workspace pointer no connect sets
  kMailboxWrite,         // address: the mailbox word that could not be written
  kTrapTimeout,          // address: erase base or piece Dest; value: the last status word
  kTrapLinkDropped,      // address: erase base or piece Dest; a status read failed
  kStagingFailed,        // address: the Dest of the piece whose staging failed
  kImageUnreadable,      // file, detail
  kImageTooLong,         // file; count: its length; value: the window's size
  kDumpUnwritable,       // file, detail
  kReadFailed,           // address: where the block read failed
  kLinkNoisy,            // address: the block whose reads came back but never agreed
  kVerifyMismatch,       // address: the first differing byte; count: how many differ;
                         // value: the bytes compared
  kNotBlank,             // address: the first byte that is not 0xFF; count: how many are not
  // address: the first byte the image needs a bit set in that the flash has cleared, with
  // flash_byte and image_byte: NOR programming cannot set a bit, only an erase can.
  kNotErased,
  // address: erase base or piece Dest. The command word's write went unacknowledged and its
  // reads could not tell whether the trap took it: value, the word two reads agreed on, with
  // count 1; count 0 when no two agreed.
  kTrapCommandUnsure,
  // Our own handler, on the checked link:
  // value: the command word (the command under way); count: its progress word. A command an
  // earlier run gave it still runs.
  kHandlerBusy,
  // value: the cause (the handler's Cause... number); address: its failure address. The
  // handler carried the command out as far as it could and said why it stopped.
  kHandlerFailed,
  // address: erase base or piece Dest; count: the milliseconds the progress word stood still,
  // beyond the longest the chip may take.
  kHandlerStalled,
  // count: the chip's size; value: the window's. The window reaches below the chip: erase and
  // write are refused before anything is sent.
  kChipSmaller,
};

// Where a stop found the board, beyond "between two transfers, nothing under way".
enum class StopPoint : std::uint8_t {
  kQuiet,          // nothing runs on the target for us; a stopped connect let the CPU go
  kTrapBusy,       // a trap command (address: erase base or piece Dest) was given and may run on
  kCpuRestarting,  // connect was restarting the CPU into the trap handler, or had just done so
};

// Where a comparison found the flash other than expected: a stretch from the first to the last
// differing address, the differing bytes in it, and the flash's and the expected byte at `first`.
struct DifferingRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::uint64_t bytes = 0;
  std::uint8_t flash_byte = 0;
  std::uint8_t expected_byte = 0;
};

struct Outcome {
  CommandResult result = CommandResult::kDone;
  Failure failure = Failure::kNone;
  std::uint32_t address = 0;
  // kDone of detect: the IDCODE.
  std::uint32_t value = 0;
  // kDone of write, read and verify: the bytes written, read or compared.
  std::uint64_t count = 0;
  std::string file;
  std::string detail;  // the system's reason, e.g. "Permission denied"
  // The write: pieces of the image read so far, those of them not sent because they were all
  // 0xFF, and those whose program command went out (the flash may have changed there).
  std::uint32_t pieces = 0;
  std::uint32_t pieces_skipped = 0;
  std::uint32_t pieces_sent = 0;
  // A 2 MB read whose halves are the same bytes: a 1 MB chip seen twice, its A20 not decoded.
  bool mirrored_halves = false;
  // A read whose dump goes to a stream (a pipe, a device, standard output), which receives each
  // block as soon as it is proved: `streamed` bytes went out. A read that ended early leaves
  // them there, a partial dump.
  bool dump_streamed = false;
  std::uint64_t streamed = 0;
  // kStopped: what was under way.
  StopPoint stop_point = StopPoint::kQuiet;
  // kNotErased and kVerifyMismatch: the flash's byte and the image's at `address`.
  std::uint8_t flash_byte = 0;
  std::uint8_t image_byte = 0;
  // The first block a command read whole from the window's base (read, verify, blank check),
  // for a look at what lies below the window; empty when it read none.
  std::vector<std::uint8_t> first_block;
  // A read loop that got to its end: the flash blocks it kept, and how many of them the checked
  // link read more often than planned (a read that failed, or copies that did not agree).
  std::uint32_t blocks_read = 0;
  std::uint32_t blocks_read_again = 0;
  // kDone of write, read and verify: the SHA-256 of the bytes written, read or compared, as 64
  // lower-case hex digits; empty when the system could not make it.
  std::string sha256;
  // kVerifyMismatch and kNotBlank: the first of the differing ranges, in address order, and how
  // many there are in all.
  std::vector<DifferingRange> ranges;
  std::uint32_t range_count = 0;
  // kDone of erase: the window erased. kDone of write: the window the image went to (`file`
  // names the image), which its read-back compares whatever the capacity buttons show by then.
  FlashWindow window;
  // Erase with our handler: the blocks it erased (or found blank) of the window's.
  std::uint32_t blocks_done = 0;
  std::uint32_t blocks_total = 0;

  bool Done() const { return result == CommandResult::kDone; }
};

// A failure outcome of `kind`; the caller fills in its fields.
inline Outcome Failed(Failure kind) {
  Outcome outcome;
  outcome.result = CommandResult::kFailed;
  outcome.failure = kind;
  return outcome;
}

// The preamble refused the command: no port.
inline Outcome NotStarted() {
  Outcome outcome = Failed(Failure::kPortNotReady);
  outcome.result = CommandResult::kNotStarted;
  return outcome;
}

// The file choice was cancelled.
inline Outcome Cancelled() {
  Outcome outcome = Failed(Failure::kCancelled);
  outcome.result = CommandResult::kCancelled;
  return outcome;
}

// Stopped at a safe point: everything below `address` (`done` bytes) is through, and `point`
// says what may still be under way.
inline Outcome Stopped(std::uint32_t address, std::uint64_t done,
                       StopPoint point = StopPoint::kQuiet) {
  Outcome outcome = Failed(Failure::kStopped);
  outcome.result = CommandResult::kStopped;
  outcome.address = address;
  outcome.count = done;
  outcome.stop_point = point;
  return outcome;
}

// What a command is given besides the program state and the user interface.
struct CommandArgs {
  // The file to write, read or compare. Given: no file dialog is shown. Not given: the
  // command asks through the user interface, as the window's buttons do.
  std::optional<std::string> file;
  // The write leaves out a piece whose bytes are all 0xFF: programming them would change no
  // bit of an erased NOR flash.
  bool skip_erased_pieces = false;
  // Write and verify: the image itself, read beforehand (standard input); `file` is then only
  // the name the log shows for it.
  std::shared_ptr<const files::ImageBytes> image;
  // Read: an open stream the dump goes to, straight (standard output, or a pipe opened before
  // the board was touched), instead of a file named `file`; it stays open.
  files::FileHandle dump_stream = files::kNoFile;
  // Write: before the first piece is sent, read the flash where the first and the last piece
  // to be sent begin and refuse an image the flash cannot take there (kNotErased): on flash
  // that was not erased every piece would complete and leave garbage.
  bool check_erased = false;
  // Read, verify and blank check: only the part of the window from `region_offset` bytes past
  // its base, `region_length` bytes long (0: to the window's end). The caller keeps it inside
  // the window and both multiples of 4. Write and erase always take the whole window.
  std::uint32_t region_offset = 0;
  std::uint32_t region_length = 0;
  // Write: an erase that succeeded since the last write left this window reading 0xFF; the
  // look is left out for an image that lies within it.
  std::optional<FlashWindow> erased;
  // Write: after "Flash Yazildi  ", read back what was sent and compare it, as verify does.
  bool read_back = false;
  // Write and verify: the flash window to use. Not given: the capacity choice, read once the
  // file is chosen.
  std::optional<FlashWindow> window;
};

}  // namespace program
