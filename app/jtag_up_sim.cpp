// The same tool over the simulated board: a board on LPT1, no cable on LPT2, and a stand-in
// for the trap handler that only the simulation can find.
#include "app/program_shell.h"
#include "sim/sim_port_driver.h"
#include "sim/sim_trap_image.h"

namespace {

constexpr app::ProgramIdentity kProgram{
    "zelvok-jtag-sim",
    "the Zelvok Jtag window over a built-in simulated board (a board\n"
    "on LPT1, nothing on LPT2), for trying the tool without hardware.\n"};

}  // namespace

int main(int argc, char** argv) {
  sim::SimBoards boards;
  const sim::SimTrapImage stand_in;
  // The board is told to expect exactly the stand-in, so a connect proves it loaded it whole.
  boards.lpt1.ExpectTrapImage(stand_in.Bytes());
  return app::RunProgram(kProgram, argc, argv, sim::MakeSimDriverFactory(boards),
                         target::TrapImageAs(target::kTrapFileName, stand_in.Path()));
}
