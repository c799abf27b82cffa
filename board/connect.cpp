#include "board/connect.h"

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "board/our_handler.h"
#include "board/trap_interface.h"
#include "files/image_input.h"
#include "program/board_facts.h"
#include "program/choices.h"
#include "program/log_lines.h"
#include "program/shell.h"

namespace board {
using files::ReadTrapImage;
using files::TrapImageProblem;
using files::TrapImageRead;
using files::TrapImageSource;
using program::CommandArgs;
using program::CommandResult;
using program::Failed;
using program::Failure;
using program::FileFailLine;
using program::JtiptrOutOfRangeLine;
using program::kLogClearTrap;
using program::kLogConnectNoCpu;
using program::kLogHaltNotConfirmed;
using program::kLogInitOk;
using program::kLogInitTrap;
using program::kLogJtiptrUnreadable;
using program::kLogLoadEmi;
using program::kLogLoadFailed;
using program::kLogLoadOk;
using program::kLogLoadTrap;
using program::kLogSeparator;
using program::kLogStartTrap;
using program::kLogStopCpu;
using program::kLogTrapFailed;
using program::NotStarted;
using program::Outcome;
using program::ProgramState;
using program::StopPoint;
using program::TrapAreaWriteFailLine;
using program::TrapIptrLine;
using program::TrapPointersFailLine;
using program::TrapState;
using program::TrapWptrLine;
using program::UserInterface;
using program::WriteFailLine;

namespace {

struct RegisterWrite {
  std::uint32_t address;
  std::uint32_t value;
};

// The control-register writes that restart the halted CPU into the trap handler, in order.
constexpr std::array<RegisterWrite, 13> kStartSequence{{
    {program::kStartControlAddress, 0x00010000},
    {program::kCpuControlAddress, 0x20000000},
    {program::kCpuControlAddress, 0x00000000},
    {program::kCpuControlAddress, 0x40000000},
    {program::kCpuControlAddress, 0x48000000},
    {program::kCpuControlAddress, 0x4C000000},
    {program::kCpuControlAddress, 0xCC000000},
    {program::kCpuControlAddress, 0x4C000000},
    {program::kCpuControlAddress, 0x44000000},
    {program::kCpuControlAddress, 0x40000000},
    {program::kCpuControlAddress, 0x60000000},
    {program::kCpuControlAddress, 0x40000000},
    {program::kCpuControlAddress, 0x00000000},
}};

// Between two memory commands the link is quiet: the one place a stop may end connect. Before
// the restart the CPU is let go as after any early end; from the restart on it is not.
bool StopAsked(UserInterface& ui, StopPoint point, Outcome& why) {
  if (!ui.StopRequested()) return false;
  why = Stopped(0, 0, point);
  return true;
}

bool WasStopped(const Outcome& why) {
  return why.result == CommandResult::kStopped;
}

Outcome EndEarly(ProgramState& state, Outcome why) {
  // Let the CPU run free of the debugger; the user starts over with a fresh connect.
  state.tap.JtagRelease();
  return why;
}

bool ClearTrapArea(ProgramState& state, UserInterface& ui, Outcome& why) {
  ui.AppendLog(kLogClearTrap);
  for (std::uint32_t k = 0; k < kTrapAreaWords; ++k) {
    const std::uint32_t address = kTrapAreaBase + kWordBytes * k;
    if (StopAsked(ui, StopPoint::kQuiet, why)) return false;
    // The CPU is halted: only the host writes these words, and twice is harmless.
    if (!state.link.PokeWordRepeatable(address, kTrapAreaFill)) {
      ui.AppendLog(TrapAreaWriteFailLine(address, kTrapAreaFill));
      why = Failed(Failure::kTrapAreaWrite);
      why.address = address;
      return false;
    }
  }
  return true;
}

// The image as the trap source gives it: its preloaded bytes, or the file it locates, read
// whole. False, after the file's line and the system's reason, when there is none to load.
bool TakeTrapImage(ProgramState& state, UserInterface& ui, const std::string& name,
                   std::shared_ptr<const std::vector<std::uint8_t>>& image, Outcome& why) {
  const TrapImageSource& source = state.trap_image;
  if (source.preloaded) {
    state.trap.TrapLength = static_cast<std::uint32_t>(source.preloaded->size());
    image = source.preloaded;
    return true;
  }
  const std::string path = source.locate(name);
  TrapImageRead read = ReadTrapImage(path);
  // An image the 32-bit link cannot address keeps the old length, as one never opened does.
  if (read.opened && read.length <= std::numeric_limits<std::uint32_t>::max())
    state.trap.TrapLength = static_cast<std::uint32_t>(read.length);
  if (!read.ok) {
    ui.ReportSystemError(TrapImageProblem(source, name, path, read.error));
    // A file that opened but could not be read whole is a failed load, like a short read:
    // bytes it did not deliver must never run on the CPU.
    ui.AppendLog(read.opened ? kLogLoadFailed : FileFailLine(name));
    why = Failed(Failure::kTrapImageUnreadable);
    why.file = path;
    why.detail = read.error;
    return false;
  }
  image = std::make_shared<const std::vector<std::uint8_t>>(std::move(read.bytes));
  return true;
}

}  // namespace

bool LoadTrapFile(ProgramState& state, UserInterface& ui, std::uint32_t address,
                  const std::string& name, Outcome& why) {
  std::shared_ptr<const std::vector<std::uint8_t>> image;
  if (!TakeTrapImage(state, ui, name, image, why)) return false;
  const auto size = static_cast<std::uint32_t>(image->size());
  bool stopped = false;
  const std::uint32_t sent = state.link.PokeBytes(address, image->data(), size, [&] {
    stopped = StopAsked(ui, StopPoint::kQuiet, why);
    return !stopped;
  });
  if (stopped) return false;
  if (sent < size) {
    ui.AppendLog(kLogLoadFailed);
    why = Failed(Failure::kTrapImageLoad);
    why.address = address + sent;
    return false;
  }
  ui.AppendLog(kLogLoadOk);
  return true;
}

bool SetTrapPointers(ProgramState& state, UserInterface& ui, std::uint32_t address, Outcome& why) {
  TrapState& trap = state.trap;
  debuglink::DebugLink& link = state.link;
  const std::uint32_t wptr = TrapStartWptr(trap.TrapLength, address);
  // In this order, stopping at the first that fails. A failed read leaves 0 in its pointer;
  // the lines below then show what each one holds.
  const std::array<std::function<bool()>, 6> transfers{{
      [&] { return link.PeekWord(kTrapWptrAddress, trap.TrapWptr); },
      [&] { return link.PeekWord(kTrapIptrAddress, trap.TrapIptr); },
      // Only the host writes them while the CPU is halted.
      [&] { return link.PokeWordRepeatable(kTrapIptrAddress, address); },
      [&] { return link.PokeWordRepeatable(kTrapWptrAddress, wptr); },
      [&] { return link.PeekWord(kTrapIptrAddress, trap.TrapIptr); },
      [&] { return link.PeekWord(kTrapWptrAddress, trap.TrapWptr); },
  }};
  bool ok = true;
  for (const auto& transfer : transfers) {
    if (StopAsked(ui, StopPoint::kQuiet, why) || !transfer()) {
      ok = false;
      break;
    }
  }
  if (!ok && WasStopped(why)) return false;
  if (!ok) why = Failed(Failure::kTrapPointers);
  ui.AppendLog(TrapWptrLine(trap.TrapWptr));
  ui.AppendLog(TrapIptrLine(trap.TrapIptr));
  return ok;
}

void PokeWordLogged(ProgramState& state, UserInterface& ui, std::uint32_t address,
                    std::uint32_t value) {
  if (!state.link.PokeWord(address, value)) ui.AppendLog(WriteFailLine(address, value));
}

Outcome Connect(ProgramState& state, UserInterface& ui, const CommandArgs& /*args*/) {
  if (!CommonPreamble(state, ui)) return NotStarted();
  ui.ClearLog();
  state.tap.JtagInit(ui);
  state.tap.EnterDebugDR();
  // The name decides nothing: an unknown CPU only leaves out its line.
  const std::uint32_t idcode = state.tap.ReadIdcode();
  state.tap.IdentifyCpu(idcode, ui);

  debuglink::DebugLink& link = state.link;
  Outcome why;
  // A halt now would cut off what our handler is doing for an earlier run, half-way.
  if (!LookBeforeCommand(state, why)) return EndEarly(state, why);
  // A stop that was not acknowledged may still have stopped the CPU: the read-back decides.
  if (link.PokeWord(program::kCpuControlAddress, program::kCpuControlHalt))
    ui.AppendLog(kLogStopCpu);
  if (StopAsked(ui, StopPoint::kQuiet, why)) return EndEarly(state, why);
  std::uint32_t control = 0;
  if (!link.PeekWord(program::kCpuControlAddress, control)) {
    ui.AppendLog(kLogConnectNoCpu);
    Outcome why = Failed(Failure::kConnectNoCpu);
    why.value = idcode;
    return EndEarly(state, why);
  }
  if (control != program::kCpuControlHalt) {
    ui.AppendLog(kLogHaltNotConfirmed);
    why = Failed(Failure::kHaltNotConfirmed);
    why.value = control;
    return EndEarly(state, why);
  }

  // Halted, no handler runs until the new one starts.
  state.trap.OurHandler = false;
  state.trap.Findings.reset();
  if (!ClearTrapArea(state, ui, why)) return EndEarly(state, why);

  ui.AppendLog(kLogLoadTrap);
  if (!LoadTrapFile(state, ui, TrapLoadAddress, state.trap_image.name, why)) {
    if (!WasStopped(why)) ui.AppendLog(kLogTrapFailed);
    return EndEarly(state, why);
  }

  ui.AppendLog(kLogInitTrap);
  if (!SetTrapPointers(state, ui, TrapLoadAddress, why)) {
    if (!WasStopped(why)) ui.AppendLog(TrapPointersFailLine(state.trap.TrapIptr));
    return EndEarly(state, why);
  }

  // From here on a failed write is logged and the sequence goes on: the JTiptr check decides.
  // A stop from here on leaves the CPU half-way into the trap handler, or just in it.
  if (StopAsked(ui, StopPoint::kQuiet, why)) return EndEarly(state, why);
  ui.AppendLog(kLogStartTrap);
  for (std::size_t i = 0; i < kStartSequence.size(); ++i) {
    if (i > 0 && StopAsked(ui, StopPoint::kCpuRestarting, why)) return why;
    PokeWordLogged(state, ui, kStartSequence[i].address, kStartSequence[i].value);
  }

  ui.AppendLog(kLogLoadEmi);
  if (StopAsked(ui, StopPoint::kCpuRestarting, why)) return why;
  // The buttons are one radio group: exactly one of the two writes is made.
  if (ui.Capacity1MbChecked())
    PokeWordLogged(state, ui, program::kEmiConfigAddress, program::kEmiConfigValue);
  if (ui.Capacity2MbChecked())
    PokeWordLogged(state, ui, program::kEmiConfigAddress, program::kEmiConfigValue);

  if (StopAsked(ui, StopPoint::kCpuRestarting, why)) return why;
  Outcome result;
  std::uint32_t jtiptr = 0;
  if (!link.PeekWord(program::kJtiptrAddress, jtiptr)) {
    ui.AppendLog(kLogJtiptrUnreadable);
    result = Failed(Failure::kJtiptrUnreadable);
  } else if (jtiptr > program::kJtiptrAbove && jtiptr < program::kJtiptrBelow) {
    ui.AppendLog(kLogInitOk);
    // The memory interface is set: our handler may probe the flash now.
    if (!IdentifyFlash(state, ui, why)) result = why;
  } else {
    ui.AppendLog(JtiptrOutOfRangeLine(jtiptr));
    result = Failed(Failure::kTrapNotStarted);
    result.value = jtiptr;
  }
  // The target stays attached whatever JTiptr showed: a running trap must keep running.
  ui.AppendLog(kLogSeparator);
  return result;
}

}  // namespace board
