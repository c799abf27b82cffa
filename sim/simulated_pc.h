// The PC of the simulation, as the simulated window, the command line's --simulate and the
// tests all set it up: the board on LPT1, no cable on LPT2, and the host's clock on the board's
// time. The trap handler is whatever image the host loads; the board runs it.
#pragma once

#include "jtag/tick_source.h"
#include "port/lpt_port.h"
#include "sim/board_ticks.h"
#include "sim/sim_port_driver.h"

namespace sim {

class SimulatedPc {
 public:
  explicit SimulatedPc(const BoardConfig& lpt1_config = {}) : boards(lpt1_config) {}
  SimulatedPc(const SimulatedPc&) = delete;
  SimulatedPc& operator=(const SimulatedPc&) = delete;

  // Drivers that reach these boards; the PC must outlive the LptPort that uses them.
  port::LptPort::DriverFactory Drivers() { return MakeSimDriverFactory(boards); }
  // The clock to give the host: LPT1's board time.
  jtag::TickSource& Ticks() { return ticks; }

  SimBoards boards;
  BoardTicks ticks{boards.lpt1};
};

}  // namespace sim
