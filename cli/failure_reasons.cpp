#include "cli/failure_reasons.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "board/connect.h"
#include "board/handler_table.h"
#include "cli/range_lines.h"
#include "cli/result_lines.h"
#include "cli/stop_signals.h"
#include "flash/flash_verify.h"
#include "jtag/hex8.h"
#include "jtag/jtag_tap.h"
#include "port/failure_reason.h"
#include "program/board_facts.h"
#include "program/choices.h"

namespace cli {
namespace {

using jtag::Hex8;
using program::Failure;
using program::Outcome;

constexpr const char* kPowerCycle =
    "power-cycle the board, then connect again; check that trap.bin belongs to this board";
constexpr const char* kLinkDropped = "the link dropped";

using Reason = std::string (*)(const Outcome& outcome, const CommandContext& context);

struct ReasonEntry {
  Failure failure;
  Reason reason;
};

std::string Command(const CommandContext& context) {
  return context.command;
}

std::string Port(const CommandContext& context) {
  return std::string(context.port) + " (" + port::PortHex(context.port_base) + ")";
}

bool IsCommand(const CommandContext& context, CommandId id) {
  return context.id == id;
}

// A byte as two upper-case hex digits.
std::string Hex2(std::uint8_t byte) {
  return Hex8(byte).substr(6);
}

std::string NoTrapHandler(const CommandContext& context) {
  return "the trap handler is not running: put connect before " + Command(context) +
         " on the same command line (once per power cycle of the board)";
}

constexpr const char* kPartOfTheImage = "the flash holds part of the image: erase and write again";

// Where a read's dump goes, in a reason.
std::string DumpPlace(const Outcome& outcome, const CommandContext& context) {
  return context.stream ? std::string("standard output") : outcome.file;
}

// What a read that did not get to its end left where its dump goes: a file is as it was; a
// stream took every block proved before the end.
std::string DumpLeft(const Outcome& outcome, const CommandContext& context) {
  if (!outcome.dump_streamed) return "the dump file was not changed";
  if (outcome.streamed == 0) return "nothing was written to " + DumpPlace(outcome, context);
  return DumpPlace(outcome, context) + " received a partial dump (its first " +
         std::to_string(outcome.streamed) + " bytes): do not use it";
}

// What our handler erased of the window, when it said.
std::string BlocksDone(const Outcome& outcome) {
  if (outcome.blocks_total == 0) return {};
  return " (" + std::to_string(outcome.blocks_done) + " of " +
         std::to_string(outcome.blocks_total) + " blocks done)";
}

// Our handler may go on after the host let go: the next command tells.
constexpr const char* kWhenDone =
    "a command run while it is still at work says so and changes nothing; once it is done, ";

std::string Stopped(const Outcome& outcome, const CommandContext& context) {
  const std::string by = "stopped by " + SignalName(context.signal);
  if (IsCommand(context, CommandId::kConnect)) {
    if (outcome.stop_point == program::StopPoint::kTrapBusy)
      return by + " while the trap handler probed the flash: it may still be at it; run connect " +
             "again";
    if (outcome.stop_point == program::StopPoint::kCpuRestarting)
      return by + " while connect restarted the CPU into the trap handler: power-cycle the " +
             "board, then connect again";
    return by + " before the trap handler was started: the CPU was let go; run connect again";
  }
  if (IsCommand(context, CommandId::kErase) && context.our_handler)
    return by + " while the trap handler erased " + Hex8(outcome.address) + BlocksDone(outcome) +
           ": the handler goes on by itself and may still be erasing; " + kWhenDone +
           "run erase again";
  if (IsCommand(context, CommandId::kErase))
    return by + " while the trap handler erased " + Hex8(outcome.address) +
           ": the erase was commanded and may still be running: wait, then connect and " +
           "blank-check";
  if (IsCommand(context, CommandId::kWrite) && !context.read_back) {
    if (outcome.stop_point == program::StopPoint::kTrapBusy && context.our_handler)
      return by + " while the trap handler programmed the piece at " + Hex8(outcome.address) +
             ": the handler goes on by itself and may still be programming it; " + kWhenDone +
             kPartOfTheImage;
    if (outcome.stop_point == program::StopPoint::kTrapBusy)
      return by + " while the trap handler programmed the piece at " + Hex8(outcome.address) +
             ": " + kPartOfTheImage;
    if (outcome.pieces_sent == 0)
      return by + " before any piece was programmed: the flash was not changed";
    return by + " after " + Hex8(outcome.address - 1) + " (" + std::to_string(outcome.count) +
           " bytes written): the flash holds part of the image: erase and write again";
  }
  const std::string where =
      " at " + Hex8(outcome.address) + " (" + std::to_string(outcome.count) + " bytes read)";
  if (IsCommand(context, CommandId::kRead)) return by + where + ": " + DumpLeft(outcome, context);
  if (context.read_back)
    return by + where + " while reading the image back: the write was not proved; verify again";
  return by + where + ": nothing was changed, the check is incomplete";
}

std::string TdoStuck(std::uint32_t idcode, const CommandContext& context) {
  return "no CPU on " + Port(context) + ": IDCODE " + Hex8(idcode) +
         " means TDO is stuck: the cable is not connected, the board is not powered, or this is "
         "the wrong port (--port)";
}

// The CPUs the table knows, in short: the STi range from its lowest to its highest number,
// then the others.
std::string KnownCpus() {
  constexpr std::string_view kSti = "STi";
  std::vector<std::string> sti;
  std::vector<std::string> others;
  for (const std::string& name : jtag::KnownCpuNames())
    (name.rfind(kSti, 0) == 0 ? sti : others).push_back(name);
  std::string text;
  if (!sti.empty()) text = sti.front() + (sti.size() > 1 ? " to " + sti.back() : "");
  for (const std::string& name : others) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The IDCODE's CPU field, bits 12 to 21, as three hex digits.
std::string CpuFieldText(std::uint32_t idcode) {
  constexpr std::size_t kFieldDigits = 3;
  return Hex8(jtag::CpuField(idcode)).substr(8 - kFieldDigits);
}

// The low `bits` bits of `value`, most significant first.
std::string Bits(std::uint32_t value, int bits) {
  std::string text;
  for (int i = bits - 1; i >= 0; --i) text += ((value >> i) & 1U) != 0 ? '1' : '0';
  return text;
}

std::string ConnectNoCpu(const Outcome& outcome, const CommandContext& context) {
  const std::uint32_t idcode = outcome.value;
  const std::string seen = "IDCODE " + Hex8(idcode);
  if (jtag::IdcodeFromStuckTdo(idcode)) return TdoStuck(idcode, context);
  if (!jtag::CpuLineFor(idcode))
    return "no known CPU on " + Port(context) + " (" + seen + ", CPU field " +
           CpuFieldText(idcode) + ") and no answer on the debug link: check the cable and --port";
  return "the CPU (" + seen + ") does not answer on the debug link, as after an earlier run " +
         "broke off: " + kPowerCycle;
}

std::string TrapTimeout(const Outcome& outcome, const CommandContext& context) {
  const std::string limit = std::to_string(context.poll_limit);
  const std::string within =
      " within " + limit + " status reads (last status " + Hex8(outcome.value) + ")";
  // A slow chip needs more reads than the limit that was used: that is the fix to try first.
  const std::string more = "a slow chip needs a higher --poll-limit than " + limit + ", e.g. " +
                           "--poll-limit " + std::to_string(context.poll_limit * 10);
  if (IsCommand(context, CommandId::kErase))
    return "the trap handler did not confirm the erase of " + Hex8(outcome.address) + within +
           ": " + more + "; then connect and erase again";
  return "the trap handler did not confirm the piece at " + Hex8(outcome.address) + within +
         ": the flash holds part of the image; " + more + ", then erase and write again";
}

std::string TrapLinkDropped(const Outcome& outcome, const CommandContext& context) {
  const std::string dropped = std::string(kLinkDropped) + " while waiting for the trap handler";
  if (IsCommand(context, CommandId::kConnect))
    return dropped + " to probe the flash: check the cable, then connect again";
  if (IsCommand(context, CommandId::kErase))
    return dropped + " to erase " + Hex8(outcome.address) +
           ": check the cable, then connect and erase again";
  return dropped + " to program the piece at " + Hex8(outcome.address) + ": " + kPartOfTheImage;
}

std::string CommandUnsure(const Outcome& outcome, const CommandContext& context) {
  if (IsCommand(context, CommandId::kConnect))
    return "the trap handler's identify command was not acknowledged, and its status word "
           "could not tell whether the handler took it: power-cycle the board, then connect "
           "again";
  const bool erase = IsCommand(context, CommandId::kErase);
  const std::string what = erase ? "the erase command for " + Hex8(outcome.address)
                                 : "the program command for the piece at " + Hex8(outcome.address);
  const std::string seen = outcome.count > 0
                               ? "its status word reads " + Hex8(outcome.value) +
                                     ", neither the command nor the idle word written before it"
                               : "its status word could not be read twice alike";
  return what + " was not acknowledged, and " + seen +
         ": whether the trap handler took it is not known; " +
         (erase ? "power-cycle the board, then connect and erase again"
                : "the flash holds part of the image: power-cycle the board, then connect, "
                  "erase and write again");
}

std::string ReadFailed(const Outcome& outcome, const CommandContext& context) {
  const std::string at = "the block read at " + Hex8(outcome.address) + " failed: " + kLinkDropped;
  if (IsCommand(context, CommandId::kRead)) return at + "; " + DumpLeft(outcome, context);
  if (context.read_back) return at + " while reading the image back: the write was not proved";
  return at + "; check the cable and run " + Command(context) + " again";
}

std::string Noisy(const Outcome& outcome, const CommandContext& context) {
  const std::string at =
      "the link is noisy at " + Hex8(outcome.address) + ", check the cable and its length";
  if (IsCommand(context, CommandId::kRead)) return at + "; " + DumpLeft(outcome, context);
  if (context.read_back) return at + "; the write was not proved: verify again";
  return at + "; then run " + Command(context) + " again";
}

// A 1 MB dump of the 1 MB window compared with the 2 MB window's lower half differs almost
// everywhere: the likely mistake is --size, not the flash. Known from the counts alone.
bool OtherHalfLikely(const Outcome& outcome, const CommandContext& context) {
  constexpr std::uint64_t kAlmostAllOf4 = 3;  // three quarters of the bytes or more differ
  return !context.read_back && context.window.FlashSize == program::kFlashSize2Mb &&
         context.region_offset == 0 && outcome.value == program::kFlashSize1Mb &&
         outcome.count * 4 >= kAlmostAllOf4 * outcome.value;
}

std::string Mismatch(const Outcome& outcome, const CommandContext& context) {
  // The first difference as cmp -l gives it: where, the flash's byte, the image's byte.
  const std::string differ = " from " + Hex8(outcome.address) + " on (" +
                             std::to_string(outcome.count) + " bytes differ" + RangeCount(outcome) +
                             "; first at " + Hex8(outcome.address) + ": flash " +
                             Hex2(outcome.flash_byte) + ", image " + Hex2(outcome.image_byte) + ")";
  if (OtherHalfLikely(outcome, context))
    return "the flash differs from the file" + differ +
           ": the file may be a dump of the other 1 MB half, " + Hex8(program::kFlashBase1Mb) +
           ".." + Hex8(program::kFlashBase1Mb + program::kFlashSize1Mb - 1) +
           " (verify it with --size 1M)";
  if (!context.read_back) return "the flash differs from the file" + differ;
  const std::string text_start = "the read-back differs from the image" + differ;
  // A byte that reads FF can take any image byte: not erased is no explanation for it. Below
  // 0x7FF00000 a 1 MB chip is not there, and the bus floats to FF: the whole lower half of a
  // 2 MB image then differs, far more than a piece or two that a command left unprogrammed.
  constexpr std::uint64_t kMissingHalfBytes = 0x10000;
  if (outcome.flash_byte == flash::kErasedByte) {
    if (outcome.address >= program::kFlashBase2Mb && outcome.address < program::kFlashBase1Mb &&
        outcome.count >= kMissingHalfBytes)
      return text_start + ": the chip looks smaller than the 2 MB window: below " +
             Hex8(program::kFlashBase1Mb) +
             " it reads FF as where no chip answers; for a 1 MB chip use --size 1M and an image "
             "of at most 1 MB";
    return text_start +
           ": the flash still reads FF there, the trap handler did not program "
           "it; erase and write again";
  }
  std::string text = text_start + ": the flash was probably not erased; erase and write again";
  // Pieces of 0xFF that were never sent are where an unerased flash shows.
  if (outcome.pieces_skipped > 0) text += " (" + SkippedPiecesNote(outcome) + ")";
  return text;
}

// Which command our handler's command word names, as a verb, and how far it came.
std::string BusyWith(const Outcome& outcome) {
  const std::uint32_t command = outcome.value & board::kFailCommandMask;
  const std::string progress = std::to_string(outcome.count);
  if (command == board::TrapCmdErase) return "erasing (" + progress + " blocks done)";
  if (command == board::TrapCmdProgram) return "programming a piece (" + progress + " bytes done)";
  if (command == board::TrapCmdIdentify) return "probing the flash";
  return "carrying out a command";
}

std::string HandlerBusy(const Outcome& outcome, const CommandContext& context) {
  return "the trap handler is still " + BusyWith(outcome) +
         " for an earlier run, which was stopped or killed while it worked: wait until it is "
         "done (an erase can take a minute), then run " +
         Command(context) + " again; nothing was changed";
}

// The IDs our handler read, when it said.
std::string Ids(const CommandContext& context) {
  if (!context.findings) return "which could not be read";
  return ChipIds(*context.findings);
}

std::string HandlerFailed(const Outcome& outcome, const CommandContext& context) {
  const std::string at = Hex8(outcome.address);
  const bool write = IsCommand(context, CommandId::kWrite);
  const std::string part = write ? "; the flash holds part of the image" : "";
  switch (static_cast<board::HandlerCause>(outcome.value)) {
    case board::HandlerCause::kWordNotTaken:
      return "the flash at " + at +
             " did not take the word: a bit there stayed 0 (not erased) or the cell is worn" +
             part +
             "; erase and write again, and if it fails at the same address the chip is "
             "faulty there";
    case board::HandlerCause::kEraseNotDone:
      return "the block at " + at +
             " did not erase within the chip's own time: power-cycle the board, then connect and " +
             Command(context) + " again; a block that fails again is worn or protected";
    case board::HandlerCause::kLocked:
      return "the block at " + at +
             " stays locked: the chip's write protection holds it (a WP# or VPP line held low on "
             "the board)" +
             part + "; release it, then connect and " + Command(context) + " again";
    case board::HandlerCause::kOutside:
      return "the trap handler refused the piece at " + at +
             " as outside the flash window: a fault of this tool, not of the board" + part +
             "; connect and " + Command(context) + " again";
    case board::HandlerCause::kBadBase:
      return "the trap handler refused the window base " + at + " (not " +
             Hex8(program::kFlashBase1Mb) + " or " + Hex8(program::kFlashBase2Mb) +
             "): connect and " + Command(context) + " again";
    case board::HandlerCause::kChipSmaller:
      return "the flash chip is smaller than the window from " + at +
             ": use --size 1M; nothing was erased or written";
    case board::HandlerCause::kNoFlash:
      return "no usable flash: the chip answers no CFI query and its IDs (" + Ids(context) +
             ") are in no table of the trap handler; erase and write cannot work on it "
             "(reading still does); nothing was changed";
    case board::HandlerCause::kChipBusy:
      return "the flash chip at " + at +
             " stayed busy (an erase an earlier run left going did not end): power-cycle the "
             "board, then connect again";
    case board::HandlerCause::kNone:
      break;
  }
  return "the trap handler failed (cause " + std::to_string(outcome.value) + ", at " + at + ")" +
         part + "; power-cycle the board, then connect and " + Command(context) + " again";
}

std::string HandlerStalled(const Outcome& outcome, const CommandContext& context) {
  constexpr std::uint64_t kMsPerSecond = 1000;
  const std::string still = " made no progress for " +
                            std::to_string(outcome.count / kMsPerSecond) +
                            " s, longer than the chip may take";
  if (IsCommand(context, CommandId::kErase))
    return "the trap handler's erase of " + Hex8(outcome.address) + BlocksDone(outcome) + still +
           ": the handler or the chip hangs; power-cycle the board, then connect and erase again";
  if (IsCommand(context, CommandId::kConnect))
    return std::string("the trap handler's probe of the flash") + still +
           ": power-cycle the board, then connect again";
  return "the trap handler's programming of the piece at " + Hex8(outcome.address) + still + ": " +
         kPartOfTheImage + "; power-cycle the board first";
}

std::string ChipSmaller(const Outcome& outcome, const CommandContext& context) {
  const std::string sizes = "the flash chip is " + SizeWords(outcome.count) +
                            ", smaller than the " + SizeWords(outcome.value) + " window from " +
                            Hex8(outcome.address) + ": " + Command(context) +
                            " would reach below the chip; ";
  if (outcome.count >= program::kFlashSize1Mb)
    return sizes + "use --size 1M (nothing was sent to the flash)";
  return sizes +
         "no window fits a chip this small, so erase and write cannot work on it (nothing was "
         "sent to the flash)";
}

constexpr std::array kReasons = {
    ReasonEntry{Failure::kPortNotReady,
                [](const Outcome&, const CommandContext& c) {
                  return "no access to " + Port(c) + ": see the reason above";
                }},
    ReasonEntry{
        Failure::kCancelled,
        [](const Outcome&, const CommandContext&) { return std::string("no file was given"); }},
    ReasonEntry{Failure::kStopped, &Stopped},
    ReasonEntry{Failure::kOutOfMemory,
                [](const Outcome& o, const CommandContext&) {
                  return "not enough memory (" + o.detail + "); the command stopped there";
                }},
    ReasonEntry{Failure::kInternalError,
                [](const Outcome& o, const CommandContext&) {
                  return "internal error: " + o.detail + "; the command stopped there";
                }},
    ReasonEntry{Failure::kTdoStuck,
                [](const Outcome& o, const CommandContext& c) { return TdoStuck(o.value, c); }},
    ReasonEntry{Failure::kIrCaptureWrong,
                [](const Outcome& o, const CommandContext& c) {
                  return "the instruction register on " + Port(c) + " captured " +
                         Bits(o.value, jtag::kIrLength) + ", not " +
                         Bits(jtag::kIrCaptureValue, jtag::kIrLength) +
                         ": no IEEE 1149.1 TAP answers there, or a line of the cable is open or "
                         "crossed; check the cable";
                }},
    ReasonEntry{Failure::kIdcodeUnsteady,
                [](const Outcome& o, const CommandContext& c) {
                  return "the IDCODE on " + Port(c) + " read differently each time (last " +
                         Hex8(o.value) + "): the cable is noisy, check it and its length";
                }},
    ReasonEntry{Failure::kUnknownCpu,
                [](const Outcome& o, const CommandContext& c) {
                  return "IDCODE " + Hex8(o.value) + " on " + Port(c) + " has CPU field " +
                         CpuFieldText(o.value) + ", which names no CPU this tool knows (" +
                         KnownCpus() + "); nothing was changed on the board";
                }},
    ReasonEntry{Failure::kConnectNoCpu, &ConnectNoCpu},
    ReasonEntry{Failure::kHaltNotConfirmed,
                [](const Outcome& o, const CommandContext&) {
                  return "the CPU did not confirm the halt (control word " + Hex8(o.value) +
                         ", not " + Hex8(program::kCpuControlHalt) + "): " + kPowerCycle;
                }},
    ReasonEntry{Failure::kTrapAreaWrite,
                [](const Outcome& o, const CommandContext&) {
                  return "clearing target RAM failed at " + Hex8(o.address) + ": " + kLinkDropped +
                         "; " + kPowerCycle;
                }},
    ReasonEntry{Failure::kTrapImageUnreadable,
                [](const Outcome& o, const CommandContext&) {
                  return "cannot read the trap image " + o.file + ": " + o.detail +
                         "; the CPU was let go";
                }},
    ReasonEntry{Failure::kTrapImageLoad,
                [](const Outcome& o, const CommandContext&) {
                  return "loading the trap image failed at " + Hex8(o.address) + ": " +
                         kLinkDropped + "; " + kPowerCycle;
                }},
    ReasonEntry{Failure::kTrapPointers,
                [](const Outcome&, const CommandContext&) {
                  return std::string("setting the trap pointers failed: ") + kLinkDropped + "; " +
                         kPowerCycle;
                }},
    ReasonEntry{Failure::kJtiptrUnreadable,
                [](const Outcome&, const CommandContext&) {
                  std::string text = "JTiptr could not be read after the trap start: ";
                  return text.append(kPowerCycle);
                }},
    ReasonEntry{Failure::kTrapNotStarted,
                [](const Outcome& o, const CommandContext&) {
                  return "the trap handler did not start (JTiptr " + Hex8(o.value) +
                         ", not between " + Hex8(program::kJtiptrAbove + 1) + " and " +
                         Hex8(program::kJtiptrBelow - 1) + "): " + kPowerCycle;
                }},
    ReasonEntry{Failure::kNoCpu,
                [](const Outcome&, const CommandContext& c) {
                  return "no CPU answers on " + Port(c) +
                         ": check the cable, the board's power and --port; after an earlier "
                         "run broke off, power-cycle the board";
                }},
    ReasonEntry{Failure::kTrapWptrUnreadable,
                [](const Outcome&, const CommandContext& c) {
                  // RAM answers with or without a trap handler: this is the link's failure.
                  return "Trap_Wptr could not be read: " + std::string(kLinkDropped) +
                         "; check the cable and run " + Command(c) + " again";
                }},
    ReasonEntry{Failure::kTrapWptrImplausible,
                [](const Outcome& o, const CommandContext& c) {
                  return "Trap_Wptr " + Hex8(o.value) +
                         " is no workspace a connect sets: " + NoTrapHandler(c);
                }},
    ReasonEntry{Failure::kMailboxWrite,
                [](const Outcome& o, const CommandContext& c) {
                  const std::string again = IsCommand(c, CommandId::kConnect)
                                                ? std::string("connect again")
                                                : "connect and " + Command(c) + " again";
                  return "writing the trap's mailbox at " + Hex8(o.address) +
                         " failed: " + kLinkDropped + "; power-cycle the board, then " + again;
                }},
    ReasonEntry{Failure::kTrapTimeout, &TrapTimeout},
    ReasonEntry{Failure::kTrapLinkDropped, &TrapLinkDropped},
    ReasonEntry{Failure::kTrapCommandUnsure, &CommandUnsure},
    ReasonEntry{Failure::kHandlerBusy, &HandlerBusy},
    ReasonEntry{Failure::kHandlerFailed, &HandlerFailed},
    ReasonEntry{Failure::kHandlerStalled, &HandlerStalled},
    ReasonEntry{Failure::kChipSmaller, &ChipSmaller},
    ReasonEntry{Failure::kStagingFailed,
                [](const Outcome& o, const CommandContext&) {
                  // The piece that failed was never commanded; only those before it were.
                  return "staging the piece at " + Hex8(o.address) +
                         " in target RAM failed: " + kLinkDropped + "; " +
                         (o.pieces_sent > 0 ? kPartOfTheImage : "the flash was not changed");
                }},
    ReasonEntry{Failure::kImageUnreadable,
                [](const Outcome& o, const CommandContext& c) {
                  std::string text =
                      "cannot read " + (c.stream ? "standard input" : o.file) + ": " + o.detail;
                  if (IsCommand(c, CommandId::kWrite))
                    text += o.pieces_sent == 0 ? "; nothing was written"
                                               : std::string("; ") + kPartOfTheImage;
                  return text;
                }},
    ReasonEntry{Failure::kImageTooLong,
                [](const Outcome& o, const CommandContext& c) {
                  const std::string window = std::to_string(o.value) + "-byte flash window";
                  if (c.stream)
                    return "standard input holds more than the " + window +
                           " (--size); nothing was sent to the board";
                  return o.file + " is " + std::to_string(o.count) + " bytes, longer than the " +
                         window + " (--size); nothing was sent to the board";
                }},
    ReasonEntry{Failure::kDumpUnwritable,
                [](const Outcome& o, const CommandContext& c) {
                  if (!o.dump_streamed && !c.stream)
                    return "cannot write " + o.file + ": " + o.detail + "; it was not changed";
                  // The read stopped at the first block the stream did not take.
                  std::string text =
                      "cannot write the dump to " + DumpPlace(o, c) + ": " + o.detail;
                  if (o.streamed > 0) text += "; " + DumpLeft(o, c);
                  return text;
                }},
    ReasonEntry{Failure::kReadFailed, &ReadFailed},
    ReasonEntry{Failure::kLinkNoisy, &Noisy},
    ReasonEntry{Failure::kVerifyMismatch, &Mismatch},
    ReasonEntry{Failure::kNotErased,
                [](const Outcome& o, const CommandContext&) {
                  return "the flash at " + Hex8(o.address) + " is not erased (holds " +
                         Hex2(o.flash_byte) + " where the image has " + Hex2(o.image_byte) +
                         "): put erase before write";
                }},
    ReasonEntry{Failure::kNotBlank,
                [](const Outcome& o, const CommandContext&) {
                  return "the flash is not erased: " + std::to_string(o.count) + " bytes" +
                         RangeCount(o) + " read other than FF, the first at " + Hex8(o.address) +
                         "; erase it first";
                }},
};

}  // namespace

std::string FailureReason(const Outcome& outcome, const CommandContext& context) {
  for (const ReasonEntry& entry : kReasons)
    if (entry.failure == outcome.failure) return entry.reason(outcome, context);
  return {};
}

}  // namespace cli
