// The tool on a real PC: the parallel port through ppdev, else direct I/O.
#include "app/program_shell.h"
#include "port/hardware_drivers.h"

namespace {

constexpr app::ProgramIdentity kProgram{
    "zelvok-jtag",
    "the Zelvok Jtag window. It reads, erases and programs the flash\n"
    "of ST20 satellite-receiver boards through a JTAG cable on the PC parallel port.\n"};

}  // namespace

int main(int argc, char** argv) {
  return app::RunProgram(kProgram, argc, argv, [] { return port::MakeHardwareDrivers(); });
}
