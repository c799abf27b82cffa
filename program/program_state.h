// The state of every layer, owned by the program (the window or the command-line front end):
// one object per layer, with the names the link state has always had. Tests make their own.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "files/trap_image.h"
#include "jtag/jtag_tap.h"
#include "link/debug_link.h"
#include "port/lpt_port.h"
#include "program/board_facts.h"
#include "program/flash_findings.h"

namespace program {

// The trap handler's pointers and image size as the last connect left them.
struct TrapState {
  std::uint32_t TrapWptr = 0;
  std::uint32_t TrapIptr = 0;
  std::uint32_t TrapLength = 0;
  // Status reads a trap command is given; the window keeps the default.
  int TrapPollLimit = kDefaultTrapPollLimit;
  // Our own handler as the last look found it (on the checked link every command looks
  // first): it runs, and what it found of the flash once its findings were ready.
  bool OurHandler = false;
  std::optional<FlashFindings> Findings;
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
  files::TrapImageSource trap_image = files::SearchedTrapImage();
};

}  // namespace program
