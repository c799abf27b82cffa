// The state of every layer, owned by the program (the window or the command-line front end),
// and the program shell around the commands: start-up, the common preamble, shut-down.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "jtag/jtag_tap.h"
#include "link/debug_link.h"
#include "port/lpt_port.h"
#include "target/command.h"
#include "target/trap_image.h"
#include "target/trap_interface.h"
#include "target/user_interface.h"

namespace target {

inline constexpr const char* kErrorNoPortAtStart = "parelel port tanimlanamadi kontrol et";
inline constexpr const char* kErrorPortNotReady = "LPT Baglanamadi!...                  ";
inline constexpr const char* kLogSeparator = "---------------------";

// "File " + name + "  fail": a file that could not be opened, read or written.
std::string FileFailLine(const std::string& name);

// The trap handler's pointers and image size as the last connect left them.
struct TrapState {
  std::uint32_t TrapWptr = 0;
  std::uint32_t TrapIptr = 0;
  std::uint32_t TrapLength = 0;
  // Status reads a trap command is given; the window keeps the default.
  int TrapPollLimit = kDefaultTrapPollLimit;
};

class ProgramState {
 public:
  ProgramState(port::LptPort::DriverFactory drivers, jtag::TickSource& ticks)
      : lpt(std::move(drivers)), tap(lpt, ticks), link(tap) {}

  port::LptPort lpt;
  jtag::JtagTap tap;
  debuglink::DebugLink link;
  TrapState trap;
  // Where connect finds the trap handler's image; the simulation and --trap replace it.
  TrapImageSource trap_image = SearchedTrapImage();
};

// Start values, then port access for `first_port` (LPT1 in the window) where it must be
// obtained. When it cannot be had, passes each of the port layer's reasons to
// ReportSystemError, shows "parelel port tanimlanamadi kontrol et" and returns false
// (PortReady false). No other port is opened, locked or claimed.
bool StartUp(ProgramState& state, UserInterface& ui, std::uint16_t first_port = port::kLpt1Base);

// The first steps of every command: PortBase from the port choice, the port-ready check, and
// access following the port choice. False (after the error dialog) when the command must end;
// when the chosen port could not be had, its reasons go to ReportSystemError before the dialog.
bool CommonPreamble(ProgramState& state, UserInterface& ui);

// Releases the target (TRST low) on the port whose access is held, then gives access back;
// `before_access_is_given_back`, when given, runs between the two.
void ShutDown(ProgramState& state, const std::function<void()>& before_access_is_given_back = {});

// The directory of the running executable, with its trailing separator.
std::string ExecutableDirectory();

}  // namespace target
