#include "cli/failure_reasons.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "board/connect.h"
#include "cli/result_lines.h"
#include "cli/stop_signals.h"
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

std::string Stopped(const Outcome& outcome, const CommandContext& context) {
  const std::string by = "stopped by " + SignalName(context.signal);
  if (IsCommand(context, CommandId::kConnect)) {
    if (outcome.stop_point == program::StopPoint::kCpuRestarting)
      return by + " while connect restarted the CPU into the trap handler: power-cycle the " +
             "board, then connect again";
    return by + " before the trap handler was started: the CPU was let go; run connect again";
  }
  if (IsCommand(context, CommandId::kErase))
    return by + " while the trap handler erased " + Hex8(outcome.address) +
           ": the erase was commanded and may still be running: wait, then connect and " +
           "blank-check";
  if (IsCommand(context, CommandId::kWrite) && !context.read_back) {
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
  if (IsCommand(context, CommandId::kRead)) return by + where + ": the dump file was not changed";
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

std::string ReadFailed(const Outcome& outcome, const CommandContext& context) {
  const std::string at = "the block read at " + Hex8(outcome.address) + " failed: " + kLinkDropped;
  if (IsCommand(context, CommandId::kRead)) return at + "; the dump file was not changed";
  if (context.read_back) return at + " while reading the image back: the write was not proved";
  return at + "; check the cable and run " + Command(context) + " again";
}

std::string Noisy(const Outcome& outcome, const CommandContext& context) {
  const std::string at =
      "the link is noisy at " + Hex8(outcome.address) + ", check the cable and its length";
  if (IsCommand(context, CommandId::kRead)) return at + "; the dump file was not changed";
  if (context.read_back) return at + "; the write was not proved: verify again";
  return at + "; then run " + Command(context) + " again";
}

std::string Mismatch(const Outcome& outcome, const CommandContext& context) {
  // The first difference as cmp -l gives it: where, the flash's byte, the image's byte.
  const std::string differ = " from " + Hex8(outcome.address) + " on (" +
                             std::to_string(outcome.count) + " bytes differ; first at " +
                             Hex8(outcome.address) + ": flash " + Hex2(outcome.flash_byte) +
                             ", image " + Hex2(outcome.image_byte) + ")";
  if (!context.read_back) return "the flash differs from the file" + differ;
  std::string text = "the read-back differs from the image" + differ +
                     ": the flash was probably not erased; erase and write again";
  // Pieces of 0xFF that were never sent are where an unerased flash shows.
  if (outcome.pieces_skipped > 0) text += " (" + SkippedPiecesNote(outcome) + ")";
  return text;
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
                  return std::string("JTiptr could not be read after the trap start: ") +
                         kPowerCycle;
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
                  return "Trap_Wptr could not be read: " + NoTrapHandler(c);
                }},
    ReasonEntry{Failure::kTrapWptrImplausible,
                [](const Outcome& o, const CommandContext& c) {
                  return "Trap_Wptr " + Hex8(o.value) +
                         " is no workspace a connect sets: " + NoTrapHandler(c);
                }},
    ReasonEntry{Failure::kMailboxWrite,
                [](const Outcome& o, const CommandContext& c) {
                  return "writing the trap's mailbox at " + Hex8(o.address) +
                         " failed: " + kLinkDropped + "; power-cycle the board, then connect and " +
                         Command(c) + " again";
                }},
    ReasonEntry{Failure::kTrapTimeout, &TrapTimeout},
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
                  if (c.stream) return "cannot write the dump to standard output: " + o.detail;
                  return "cannot write " + o.file + ": " + o.detail + "; it was not changed";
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
                  return "the flash is not erased: " + Hex8(o.address) +
                         " reads other than FF; erase it first";
                }},
};

}  // namespace

std::string FailureReason(const Outcome& outcome, const CommandContext& context) {
  for (const ReasonEntry& entry : kReasons)
    if (entry.failure == outcome.failure) return entry.reason(outcome, context);
  return {};
}

}  // namespace cli
