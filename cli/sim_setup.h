// The simulation options put onto the simulated boards.
#pragma once

#include <string>

#include "cli/cli_options.h"
#include "sim/board.h"
#include "sim/sim_port_driver.h"

namespace cli {

// The reply block size, the TDO fault and the TDO bit errors of the board on LPT1, and its flash
// chip: the one --sim-flash names (the board's own without one) with the timing --sim-timing
// gives, put in fresh only when either differs from the board's, and the chip's faults
// (--sim-stuck-cell, --sim-stuck-block). LPT2 stays without a board.
void ConfigureSimBoards(const SimOptions& options, sim::SimBoards& boards);

// --sim-state: the board as a run before this one left it, from `path`. A missing file is a
// new board, once it is sure the state can be saved there at the end. False, with the one
// reason line in `why`, for a file that is no board's state, one of another version of the
// simulation or of another flash chip, cannot be read, or a place where it could not be saved.
bool LoadBoardState(const std::string& path, sim::Board& board, std::string& why);

// Saves the board to `path` as a dump is written: whole or not at all. False with `why`.
bool SaveBoardState(const std::string& path, const sim::Board& board, std::string& why);

}  // namespace cli
