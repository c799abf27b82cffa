#include "flash/flash_write.h"

#include <algorithm>
#include <array>
#include <optional>

#include "board/our_handler.h"
#include "board/trap_command.h"
#include "board/trap_interface.h"
#include "flash/command_steps.h"
#include "flash/flash_verify.h"
#include "flash/sha256.h"
#include "flash/trap_workspace.h"
#include "jtag/hex8.h"
#include "link/single_reads.h"
#include "program/choices.h"
#include "program/log_lines.h"

namespace flash {
using program::kLogStagingFailed;
using program::kLogWriteDone;

namespace {

using board::TrapMailbox;
using jtag::Hex8;
using program::Failed;
using program::Failure;
using program::Outcome;

// Copies `length` bytes into the mailbox buffer in block writes of at most 252 bytes. False
// when a block write failed: the trap would program whatever the buffer held before.
bool StagePiece(program::ProgramState& state, std::uint32_t buffer, const std::uint8_t* data,
                std::uint32_t length) {
  return state.link.PokeBytes(buffer, data, length) == length;
}

struct MailboxWord {
  std::uint32_t offset;
  std::uint32_t value;
};

// A mailbox write that failed: its line, and the failure.
bool MailboxWriteFailed(program::UserInterface& ui, std::uint32_t address, std::uint32_t value,
                        Outcome& why) {
  ui.AppendLog(program::WriteFailLine(address, value));
  why = Failed(Failure::kMailboxWrite);
  why.address = address;
  return false;
}

// Fills the mailbox, the command word last; `sent` counts the piece once its command may be
// the trap's. At the first failed write nothing more goes out: the trap must never start with
// this piece's parameters half set, and the wait must never see the previous piece's done bit.
// Logs that write. The checked link first marks the command word idle, so that a command
// whose acknowledge did not come can be told from the last piece's, and sends the parameters,
// which only the host writes, again when their acknowledges did not all come.
bool CommandPiece(program::ProgramState& state, program::UserInterface& ui, std::uint32_t dest,
                  std::uint32_t length, std::uint32_t flash_base, std::uint32_t& sent,
                  Outcome& why) {
  debuglink::DebugLink& link = state.link;
  const std::uint32_t wptr = state.trap.TrapWptr;
  if (!board::MarkTrapIdle(link, wptr))
    return MailboxWriteFailed(ui, wptr + TrapMailbox::Command, board::kTrapIdleWord, why);
  const std::array<MailboxWord, 4> parameters{{
      {TrapMailbox::Dest, dest},
      {TrapMailbox::Source, wptr + TrapMailbox::Buffer},
      {TrapMailbox::Length, length},
      {TrapMailbox::Base, flash_base},
  }};
  for (const MailboxWord& word : parameters)
    if (!link.PokeWordRepeatable(wptr + word.offset, word.value))
      return MailboxWriteFailed(ui, wptr + word.offset, word.value, why);
  std::uint32_t status = 0;
  bool agreed = false;
  const board::TrapWords words =
      state.trap.OurHandler ? board::TrapWords::kOurHandler : board::TrapWords::kAnyHandler;
  switch (board::GiveTrapCommand(link, wptr, board::TrapCmdProgram, status, agreed, words)) {
    case board::TrapIssue::kGiven:
      ++sent;
      return true;
    case board::TrapIssue::kFailed:
      return MailboxWriteFailed(ui, wptr + TrapMailbox::Command, board::TrapCmdProgram, why);
    case board::TrapIssue::kUnsure:
      break;
  }
  ++sent;  // the trap may be programming it
  ui.AppendLog(program::WriteFailLine(wptr + TrapMailbox::Command, board::TrapCmdProgram));
  why = board::TrapCommandUnsure(dest, status, agreed);
  return false;
}

// Programming 0xFF changes no bit of NOR flash: such a piece need not be sent at all.
bool AllErased(const std::uint8_t* piece, std::uint32_t length) {
  return std::all_of(piece, piece + length, [](std::uint8_t b) { return b == kErasedByte; });
}

// One piece, already read from the file: staged, shown, commanded and awaited. False at the
// first failure, after its line. `sent` counts the pieces whose command went out.
bool WritePiece(program::ProgramState& state, program::UserInterface& ui, const std::uint8_t* piece,
                std::uint32_t length, std::uint32_t dest, std::uint32_t flash_base,
                std::uint32_t& sent, Outcome& why) {
  if (!StagePiece(state, state.trap.TrapWptr + TrapMailbox::Buffer, piece, length)) {
    ui.AppendLog(kLogStagingFailed);
    why = Failed(Failure::kStagingFailed);
    why.address = dest;
    return false;
  }
  ui.SetAddressDisplay(Hex8(dest));
  ui.ProcessPendingEvents();
  if (!CommandPiece(state, ui, dest, length, flash_base, sent, why)) return false;
  if (state.trap.OurHandler) {
    // Our handler says how the piece ended, and counts its bytes while it programs.
    const board::HandlerWaitResult wait = board::WaitOurHandler(
        state.link, state.tap.Ticks(), state.trap.TrapWptr, board::TrapCmdProgram,
        board::ProgramBounds(state.trap.Findings), {}, [&ui] { return ui.StopRequested(); });
    if (wait.end == board::HandlerEnd::kDone) return true;
    why = board::HandlerWaitFailure(wait, dest);
    if (why.result == program::CommandResult::kStopped) {
      why.count = dest - flash_base;
      return false;
    }
    ui.AppendLog(program::PieceFailLine(dest, wait.status));
    return false;
  }
  std::uint32_t status = 0;
  const board::TrapWait wait =
      board::WaitTrapCompletion(state.link, state.trap.TrapWptr, state.trap.TrapPollLimit, status,
                                [&ui] { return ui.StopRequested(); });
  switch (wait) {
    case board::TrapWait::kDone:
      return true;
    case board::TrapWait::kStopped:
      // The piece was commanded: the trap may still be programming it.
      why = program::Stopped(dest, dest - flash_base, program::StopPoint::kTrapBusy);
      return false;
    case board::TrapWait::kLinkDropped:
    case board::TrapWait::kFailed:
      break;
  }
  ui.AppendLog(program::PieceFailLine(dest, status));
  why = Failed(wait == board::TrapWait::kLinkDropped ? Failure::kTrapLinkDropped
                                                     : Failure::kTrapTimeout);
  why.address = dest;
  why.value = status;
  return false;
}

// The length of the piece that begins `offset` bytes into an image of `length` bytes.
std::uint32_t PieceLength(std::uint32_t offset, std::uint32_t length) {
  return std::min(length - offset, board::kTrapBufferSize);
}

// NOR programming only clears bits: the image goes over the flash only where every bit it
// needs set is still set. The offset of the first byte where it does not, or nothing.
std::optional<std::uint32_t> FirstUnprogrammable(const std::uint8_t* flash,
                                                 const std::uint8_t* image, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i)
    if ((flash[i] & image[i]) != image[i]) return i;
  return std::nullopt;
}

// Before any piece is sent: the first block where the first and where the last piece to be
// sent begin must be able to take the image. Pieces the skip rule leaves out do not count.
// Two block reads instead of a whole write and read-back to find a flash nobody erased.
bool FlashTakesImage(program::ProgramState& state, program::UserInterface& ui,
                     files::ImageInput& input, const std::string& file, std::uint32_t length,
                     std::uint32_t flash_base, bool skip, Outcome& why) {
  std::array<std::uint8_t, board::kTrapBufferSize> piece{};
  std::optional<std::uint32_t> first, last;  // offsets of the pieces
  for (std::uint32_t offset = 0; offset < length; offset += board::kTrapBufferSize) {
    // Without the skip rule every piece is sent: only the first and the last matter.
    if (!skip && offset != 0 && length - offset > board::kTrapBufferSize) continue;
    const std::uint32_t n = PieceLength(offset, length);
    if (!input.ReadAt(offset, piece.data(), n)) {
      why = ReportUnreadable(ui, file, input);
      return false;
    }
    if (skip && AllErased(piece.data(), n)) continue;
    if (!first) first = offset;
    last = offset;
  }
  if (!first) return true;  // nothing will be programmed

  std::array<std::uint8_t, debuglink::kMaxBlock> flash{};
  std::array<std::uint8_t, debuglink::kMaxBlock> image{};
  const std::array<std::uint32_t, 2> ends{*first, *last};
  for (std::size_t k = 0; k < ends.size(); ++k) {
    const std::uint32_t offset = ends[k];
    if (k > 0 && offset == ends[0]) break;  // one piece is both
    std::int32_t got =
        debuglink::ReadBlockAgainOnFailure(state.link, flash_base + offset, flash.data());
    if (got <= 0) {
      why = ReportReadFailed(ui, flash_base + offset);
      return false;
    }
    std::uint32_t n = std::min(static_cast<std::uint32_t>(got), PieceLength(offset, length));
    if (!input.ReadAt(offset, image.data(), n)) {
      why = ReportUnreadable(ui, file, input);
      return false;
    }
    auto bad = FirstUnprogrammable(flash.data(), image.data(), n);
    // A flipped bit must not refuse an erased chip: "not erased" wants two reads that agree.
    if (bad && state.link.Mode == debuglink::LinkMode::kChecked) {
      got = debuglink::ConfirmBlock(state.link, flash_base + offset, flash.data(), got);
      if (got <= 0) {
        why = Failed(Failure::kLinkNoisy);
        why.address = flash_base + offset;
        ui.AppendLog(ReadFailLine(why.address));
        return false;
      }
      n = std::min(n, static_cast<std::uint32_t>(got));
      bad = FirstUnprogrammable(flash.data(), image.data(), n);
    }
    if (bad) {
      const std::uint32_t address = flash_base + offset + *bad;
      ui.AppendLog(program::NotErasedLine(address));
      why = Failed(Failure::kNotErased);
      why.address = address;
      why.flash_byte = flash[*bad];
      why.image_byte = image[*bad];
      return false;
    }
  }
  return true;
}

// The image from `base` lies where an erase left the flash reading 0xFF: the window's erase
// covers only its own window, and the capacity may have changed since.
bool WithinErased(const std::optional<program::FlashWindow>& erased, std::uint32_t base,
                  std::uint32_t length) {
  return erased && base >= erased->FlashBase &&
         std::uint64_t{base} + length <= std::uint64_t{erased->FlashBase} + erased->FlashSize;
}

}  // namespace

Outcome WriteFlash(program::ProgramState& state, program::UserInterface& ui,
                   const program::CommandArgs& args) {
  Outcome result;
  if (!BeginFlashCommand(state, ui, result)) return result;
  if (!ReadTrapWorkspace(state, ui, result)) return EndWith(ui, result);

  std::string file;
  program::FlashWindow window;
  files::ImageInput input;
  // Always from the window's base, whatever region the arguments name: erase takes only whole
  // windows, so a write into part of one is not offered.
  program::CommandArgs whole = args;
  whole.region_offset = 0;
  whole.region_length = 0;
  if (!OpenCommandImage(ui, whole, file, window, input, result)) return result;
  const auto length = static_cast<std::uint32_t>(input.Length());
  // The chip's size, blocks and times, when our handler found them.
  board::LookUpFindings(state);
  if (const auto refused = board::WindowBeyondChip(state, window)) return EndWith(ui, *refused);
  ui.AppendLog(program::WriteStartLine(window.FlashBase, length));
  ui.ProcessPendingEvents();
  if (args.check_erased && !WithinErased(args.erased, window.FlashBase, length) &&
      !FlashTakesImage(state, ui, input, file, length, window.FlashBase, args.skip_erased_pieces,
                       result))
    return EndWith(ui, result);

  // However the write ends, its outcome says how far it came.
  const auto ended = [&ui, &result](Outcome why) {
    why.pieces = result.pieces;
    why.pieces_skipped = result.pieces_skipped;
    why.pieces_sent = result.pieces_sent;
    return EndWith(ui, why);
  };
  std::array<std::uint8_t, board::kTrapBufferSize> piece{};
  Sha256 written;  // of the image as it went out, the pieces left out included
  std::uint32_t dest = window.FlashBase;
  for (std::uint32_t remaining = length; remaining > 0;) {
    // Between pieces the trap is idle and the link quiet: the one safe place to stop.
    if (ui.StopRequested()) return ended(program::Stopped(dest, length - remaining));
    const std::uint32_t piece_length = std::min(remaining, board::kTrapBufferSize);
    // Zeros must never be programmed in place of data the file no longer has.
    if (!input.ReadNext(piece.data(), piece_length))
      return ended(ReportUnreadable(ui, file, input));
    ++result.pieces;
    written.Add(piece.data(), piece_length);
    Outcome why;
    if (args.skip_erased_pieces && AllErased(piece.data(), piece_length)) {
      ++result.pieces_skipped;
    } else if (!WritePiece(state, ui, piece.data(), piece_length, dest, window.FlashBase,
                           result.pieces_sent, why)) {
      return ended(why);
    }
    remaining -= piece_length;
    dest += board::kTrapBufferSize;
    ui.ReportProgress(length - remaining, length);
  }
  ui.AppendLog(kLogWriteDone);
  result.count = length;
  result.sha256 = written.Hex();
  result.file = file;
  result.window = window;
  return EndWith(ui, result);
}

}  // namespace flash
