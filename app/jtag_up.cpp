// The tool on a real PC: the parallel port through ppdev, else direct I/O.
#include "app/program_shell.h"

int main(int argc, char** argv) {
  return app::RunProgram(argc, argv, [] { return port::MakeHardwareDrivers(); });
}
