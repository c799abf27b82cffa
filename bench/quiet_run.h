// One command line on a simulated PC, as the noise benchmarks run thousands of them: the log
// thrown away, stderr kept only for its last line, the reason a failed run gave.
#pragma once

#include <stdio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/quick_ticks.h"
#include "cli/cli_options.h"
#include "cli/cli_user_interface.h"
#include "cli/run_commands.h"
#include "cli/sim_setup.h"
#include "sim/simulated_pc.h"

namespace bench {

struct QuietRun {
  int status = 0;      // the exit status zelvok-jtag-cli would give
  std::string reason;  // the last line on stderr, without its newline
};

// Runs `line` (a kRun line) on `pc`, whose boards it configures first, on `ticks` (by default
// a clock whose sleeps cost nothing; the board's own time for runs that must wait for it).
inline QuietRun RunQuietly(const cli::ParsedLine& line, sim::SimulatedPc& pc,
                           jtag::TickSource* ticks = nullptr) {
  cli::ConfigureSimBoards(line.options.sim, pc.boards);
  std::FILE* quiet = std::fopen("/dev/null", "w");
  char* err_text = nullptr;
  std::size_t err_size = 0;
  std::FILE* err = ::open_memstream(&err_text, &err_size);
  QuickTicks quick;
  QuietRun run;
  {
    cli::CliUserInterface ui(line.options, quiet, err, false);
    run.status = cli::RunCommands(line.options, pc.Drivers(), ticks != nullptr ? *ticks : quick, ui,
                                  cli::SimulatedTrapImage(line.options));
  }
  std::fclose(err);
  std::fclose(quiet);
  std::string text(err_text, err_size);
  std::free(err_text);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const std::size_t last = text.rfind('\n');
  run.reason = last == std::string::npos ? text : text.substr(last + 1);
  return run;
}

}  // namespace bench
