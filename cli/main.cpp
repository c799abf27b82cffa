// zelvok-jtag-cli: the window's commands from the command line; see cli/cli_options.h.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/run_commands.h"
#include "files/file_calls.h"

int main(int argc, char** argv) {
  // Before anything else is opened: a closed stdout must never become the port or the dump.
  const cli::StandardStreams streams = cli::TakeStandardStreams();
  return cli::Main(files::ProgramArguments(argc, argv), stdout, stderr, streams);
}
