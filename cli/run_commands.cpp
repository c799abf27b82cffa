#include "cli/run_commands.h"

#include <unistd.h>

#include "cli/sim_setup.h"
#include "target/program_state.h"

namespace cli {
namespace {

constexpr const char* kProgramName = "zelvok-jtag-cli";

}  // namespace

int RunCommands(const CliOptions& options, port::LptPort::DriverFactory drivers,
                jtag::TickSource& ticks, CliUserInterface& ui) {
  target::ProgramState state(std::move(drivers), ticks);
  if (!target::StartUp(state, ui)) return kExitFailed;

  int status = kExitDone;
  for (const CommandCall& call : options.commands) {
    ui.BeginCommand(call);
    const target::CommandResult result = call.command->run(state, ui);
    ui.EndCommand();
    if (result != target::CommandResult::kDone) {
      status = kExitFailed;
      break;
    }
  }
  target::ShutDown(state);
  return status;
}

int Main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const ParsedLine line = ParseCommandLine(args);
  if (line.kind == ParsedLine::Kind::kHelp) {
    std::fputs(UsageText().c_str(), out);
    return kExitDone;
  }
  if (line.kind == ParsedLine::Kind::kUsageError) {
    std::fprintf(err, "%s: %s\n\n%s", kProgramName, line.error.c_str(), UsageText().c_str());
    return kExitUsage;
  }

  const CliOptions& options = line.options;
  CliUserInterface ui(options, out, err, ::isatty(::fileno(err)) == 1);
  jtag::SteadyTickSource ticks;
  if (!options.simulate)
    return RunCommands(
        options, [] { return port::MakeHardwareDrivers(); }, ticks, ui);
  // The simulated boards live as long as the program: every command meets the same board.
  sim::SimBoards boards;
  ConfigureSimBoards(options.sim, boards);
  return RunCommands(options, sim::MakeSimDriverFactory(boards), ticks, ui);
}

}  // namespace cli
