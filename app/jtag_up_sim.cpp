// The same tool over the simulated board: a board on LPT1, no cable on LPT2.
#include "app/program_shell.h"
#include "sim/sim_port_driver.h"

int main(int argc, char** argv) {
  sim::SimBoards boards;
  return app::RunProgram(argc, argv, sim::MakeSimDriverFactory(boards));
}
