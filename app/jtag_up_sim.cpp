// The same tool over the simulated board: a board on LPT1, no cable on LPT2, and a stand-in
// for the trap handler that only the simulation can find.
#include "app/program_shell.h"
#include "sim/simulated_pc.h"

namespace {

constexpr app::ProgramIdentity kProgram{
    "zelvok-jtag-sim",
    "the Zelvok Jtag window over a built-in simulated board (a board\n"
    "on LPT1, nothing on LPT2), for trying the tool without hardware.\n"};

}  // namespace

int main(int argc, char** argv) {
  sim::SimulatedPc pc;
  return app::RunProgram(kProgram, argc, argv, pc.Drivers(), pc.StandInTrapImage());
}
