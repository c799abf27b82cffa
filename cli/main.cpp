// zelvok-jtag-cli: the window's commands from the command line; see cli/cli_options.h.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/run_commands.h"

int main(int argc, char** argv) {
  return cli::Main(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
