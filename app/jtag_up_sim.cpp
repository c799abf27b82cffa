// The same tool over the simulated board: a board on LPT1 with the default flash chip, no
// cable on LPT2, the project's own trap handler, which the board's CPU runs, and the board's
// time for every delay, so that nothing waits for real.
#include "app/program_shell.h"
#include "files/own_trap_image.h"
#include "sim/simulated_pc.h"

namespace {

constexpr app::ProgramIdentity kProgram{
    "zelvok-jtag-sim",
    "the Zelvok Jtag window over a built-in simulated board (a board\n"
    "on LPT1, nothing on LPT2), for trying the tool without hardware.\n"};

}  // namespace

int main(int argc, char** argv) {
  sim::SimulatedPc pc;
  return app::RunProgram(kProgram, argc, argv, pc.Drivers(), files::OwnTrapImage(), &pc.Ticks());
}
