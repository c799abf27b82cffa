#include "target/connect.h"

#include <array>
#include <limits>
#include <vector>

#include "jtag/hex8.h"
#include "target/choices.h"
#include "target/image_input.h"
#include "target/trap_interface.h"

namespace target {
namespace {

using jtag::Hex8;

inline constexpr const char* kLogStopCpu = "Stop CPU";
inline constexpr const char* kLogCpuMissing = "CPU Yok , Cihazi yeniden acin            ";
inline constexpr const char* kLogHaltNotConfirmed =
    "Yok  CPU Kontrol, Cihazi yeniden acin            ";
inline constexpr const char* kLogClearTrap = "Clear Trap : Bekleyiniz!...";
inline constexpr const char* kLogLoadTrap = "Load Trap -> Ram : Bekleyiniz!...";
inline constexpr const char* kLogTrapFailed = "Trap :(";
inline constexpr const char* kLogLoadOk = "Load Trap : LEN Ok";
inline constexpr const char* kLogLoadFailed = "Load Trap : LEN Fail";
inline constexpr const char* kLogInitTrap = "Init Trap : Bekleyiniz!...";
inline constexpr const char* kLogStartTrap = "Start Trap  : Bekleyiniz!...";
inline constexpr const char* kLogLoadEmi = "Load EMI : Bekleyiniz!...";
inline constexpr const char* kLogJtiptrUnreadable = "Init Fail (fail read JTiptr)";

struct RegisterWrite {
  std::uint32_t address;
  std::uint32_t value;
};

// The control-register writes that restart the halted CPU into the trap handler, in order.
constexpr std::array<RegisterWrite, 13> kStartSequence{{
    {kStartControlAddress, 0x00010000},
    {kCpuControlAddress, 0x20000000},
    {kCpuControlAddress, 0x00000000},
    {kCpuControlAddress, 0x40000000},
    {kCpuControlAddress, 0x48000000},
    {kCpuControlAddress, 0x4C000000},
    {kCpuControlAddress, 0xCC000000},
    {kCpuControlAddress, 0x4C000000},
    {kCpuControlAddress, 0x44000000},
    {kCpuControlAddress, 0x40000000},
    {kCpuControlAddress, 0x60000000},
    {kCpuControlAddress, 0x40000000},
    {kCpuControlAddress, 0x00000000},
}};

CommandResult EndEarly(ProgramState& state) {
  // Let the CPU run free of the debugger; the user starts over with a fresh connect.
  state.tap.JtagRelease();
  return CommandResult::kFailed;
}

bool ClearTrapArea(ProgramState& state, UserInterface& ui) {
  ui.AppendLog(kLogClearTrap);
  for (std::uint32_t k = 0; k < kTrapAreaWords; ++k) {
    const std::uint32_t address = kTrapAreaBase + kWordBytes * k;
    if (!state.link.PokeWord(address, kTrapAreaFill)) {
      ui.AppendLog("ADR Yazilamadi[" + Hex8(address) + "]=" + Hex8(kTrapAreaFill));
      return false;
    }
  }
  return true;
}

}  // namespace

bool LoadTrapFile(ProgramState& state, UserInterface& ui, std::uint32_t address,
                  const std::string& name) {
  const std::string path = state.trap_image.locate(name);
  std::vector<std::uint8_t> image;
  std::uint32_t size = 0;
  bool read_ok = false;
  {  // the file is closed before the transfer
    ImageInput input;
    if (!input.Open(path)) {
      ui.ReportSystemError("cannot read " + path + ": " + input.Error());
      ui.AppendLog(FileFailLine(name));
      return false;
    }
    // An image the 32-bit link cannot address is as unloadable as one that cannot be read.
    const bool size_ok = input.Length() <= std::numeric_limits<std::uint32_t>::max();
    if (size_ok) state.trap.TrapLength = size = static_cast<std::uint32_t>(input.Length());
    image.assign(std::size_t{size} + 1, 0);
    // Bytes the file did not deliver would stay 0: a padded image must never run on the CPU.
    read_ok = size_ok && input.ReadNext(image.data(), size);
    if (!read_ok)
      ui.ReportSystemError("cannot read " + path + ": " + (size_ok ? input.Error() : "too large"));
  }

  std::uint32_t sent = 0;
  std::uint32_t last = 1;
  while (read_ok && sent < size && last != 0) {
    const std::uint32_t piece = std::min<std::uint32_t>(size - sent, debuglink::kMaxPokeLength);
    last =
        state.link.PokeBlock(address + sent, image.data() + sent, static_cast<std::uint8_t>(piece));
    sent += last;
  }
  if (!read_ok || sent < size) {
    ui.AppendLog(kLogLoadFailed);
    return false;
  }
  ui.AppendLog(kLogLoadOk);
  return true;
}

bool SetTrapPointers(ProgramState& state, UserInterface& ui, std::uint32_t address) {
  TrapState& trap = state.trap;
  debuglink::DebugLink& link = state.link;
  // A failed read leaves 0 in its pointer; the lines below then show what each one holds.
  const bool ok = link.PeekWord(kTrapWptrAddress, trap.TrapWptr) &&
                  link.PeekWord(kTrapIptrAddress, trap.TrapIptr) &&
                  link.PokeWord(kTrapIptrAddress, address) &&
                  link.PokeWord(kTrapWptrAddress, TrapStartWptr(trap.TrapLength, address)) &&
                  link.PeekWord(kTrapIptrAddress, trap.TrapIptr) &&
                  link.PeekWord(kTrapWptrAddress, trap.TrapWptr);
  ui.AppendLog("Trap_Wptr " + Hex8(trap.TrapWptr));
  ui.AppendLog("Trap_Iptr " + Hex8(trap.TrapIptr));
  return ok;
}

void PokeWordLogged(ProgramState& state, UserInterface& ui, std::uint32_t address,
                    std::uint32_t value) {
  if (!state.link.PokeWord(address, value))
    ui.AppendLog("ADR YAZILAMADI[" + Hex8(address) + "]=" + Hex8(value));
}

CommandResult Connect(ProgramState& state, UserInterface& ui) {
  if (!CommonPreamble(state, ui)) return CommandResult::kNotStarted;
  ui.ClearLog();
  state.tap.JtagInit(ui);
  state.tap.EnterDebugDR();
  // The name decides nothing: an unknown CPU only leaves out its line.
  state.tap.IdentifyCpu(state.tap.ReadIdcode(), ui);

  debuglink::DebugLink& link = state.link;
  // A stop that was not acknowledged may still have stopped the CPU: the read-back decides.
  if (link.PokeWord(kCpuControlAddress, kCpuControlHalt)) ui.AppendLog(kLogStopCpu);
  std::uint32_t control = 0;
  if (!link.PeekWord(kCpuControlAddress, control)) {
    ui.AppendLog(kLogCpuMissing);
    return EndEarly(state);
  }
  if (control != kCpuControlHalt) {
    ui.AppendLog(kLogHaltNotConfirmed);
    return EndEarly(state);
  }

  if (!ClearTrapArea(state, ui)) return EndEarly(state);

  ui.AppendLog(kLogLoadTrap);
  if (!LoadTrapFile(state, ui, TrapLoadAddress, state.trap_image.name)) {
    ui.AppendLog(kLogTrapFailed);
    return EndEarly(state);
  }

  ui.AppendLog(kLogInitTrap);
  if (!SetTrapPointers(state, ui, TrapLoadAddress)) {
    ui.AppendLog("Fail Trap adr set Trap_Iptr:" + Hex8(state.trap.TrapIptr));
    return EndEarly(state);
  }

  // From here on a failed write is logged and the sequence goes on: the JTiptr check decides.
  ui.AppendLog(kLogStartTrap);
  for (const RegisterWrite& write : kStartSequence)
    PokeWordLogged(state, ui, write.address, write.value);

  ui.AppendLog(kLogLoadEmi);
  // The buttons are one radio group: exactly one of the two writes is made.
  if (ui.Capacity1MbChecked()) PokeWordLogged(state, ui, kEmiConfigAddress, kEmiConfigValue);
  if (ui.Capacity2MbChecked()) PokeWordLogged(state, ui, kEmiConfigAddress, kEmiConfigValue);

  CommandResult result = CommandResult::kFailed;
  std::uint32_t jtiptr = 0;
  if (!link.PeekWord(kJtiptrAddress, jtiptr)) {
    ui.AppendLog(kLogJtiptrUnreadable);
  } else if (jtiptr > kJtiptrAbove && jtiptr < kJtiptrBelow) {
    ui.AppendLog(kLogInitOk);
    result = CommandResult::kDone;
  } else {
    ui.AppendLog("Init Fail JTiptr : " + Hex8(jtiptr));
  }
  // The target stays attached whatever JTiptr showed: a running trap must keep running.
  ui.AppendLog(kLogSeparator);
  return result;
}

}  // namespace target
