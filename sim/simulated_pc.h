// The PC of the simulation, as the simulated window, the command line's --simulate and the
// tests all set it up: the board on LPT1, no cable on LPT2, and the stand-in for the trap
// handler's image, which the board is told to expect exactly, so that a connect proves it
// loaded it whole.
#pragma once

#include <string>

#include "files/trap_image.h"
#include "port/lpt_port.h"
#include "sim/sim_port_driver.h"
#include "sim/sim_trap_image.h"

namespace sim {

class SimulatedPc {
 public:
  explicit SimulatedPc(const BoardConfig& lpt1_config = {});
  SimulatedPc(const SimulatedPc&) = delete;
  SimulatedPc& operator=(const SimulatedPc&) = delete;

  // Drivers that reach these boards; the PC must outlive the LptPort that uses them.
  port::LptPort::DriverFactory Drivers() { return MakeSimDriverFactory(boards); }

  // The stand-in, named "trap.bin" as the window names the file; from now on the board
  // expects exactly it.
  files::TrapImageSource StandInTrapImage();

  // An image of the user's at `path`, named by that path: the board then takes any image.
  files::TrapImageSource TrapImageAt(const std::string& path);

  SimBoards boards;
  const SimTrapImage stand_in;
};

}  // namespace sim
