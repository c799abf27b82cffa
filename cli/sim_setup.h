// The simulation options put onto the simulated boards.
#pragma once

#include "cli/cli_options.h"
#include "sim/sim_port_driver.h"

namespace cli {

// The reply block size, the TDO fault and the TDO bit errors of the board on LPT1; LPT2 stays
// without a board.
void ConfigureSimBoards(const SimOptions& options, sim::SimBoards& boards);

}  // namespace cli
