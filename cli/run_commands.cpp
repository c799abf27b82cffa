#include "cli/run_commands.h"

#include <unistd.h>

#include "cli/sim_setup.h"
#include "target/program_state.h"

namespace cli {
namespace {

// The port start-up obtains: the chosen one, and only that one, so that a PC whose only port
// is LPT2, or two runs on two ports, work.
std::uint16_t ChosenPortBase(const CliOptions& options) {
  return options.port == PortChoice::kLpt2 ? port::kLpt2Base : port::kLpt1Base;
}

}  // namespace

int RunCommands(const CliOptions& options, port::LptPort::DriverFactory drivers,
                jtag::TickSource& ticks, CliUserInterface& ui, target::TrapImageSource trap) {
  target::ProgramState state(std::move(drivers), ticks);
  state.trap_image = std::move(trap);
  if (!target::StartUp(state, ui, ChosenPortBase(options))) return kExitFailed;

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

target::TrapImageSource TrapImageFor(const CliOptions& options) {
  return options.trap_path ? target::TrapImageAt(*options.trap_path) : target::SearchedTrapImage();
}

int Main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const ParsedLine line = ParseCommandLine(args);
  switch (line.kind) {
    case ParsedLine::Kind::kHelp:
      std::fputs(UsageText().c_str(), out);
      return kExitDone;
    case ParsedLine::Kind::kVersion:
      std::fputs(VersionText().c_str(), out);
      return kExitDone;
    case ParsedLine::Kind::kUsageError:
      std::fprintf(err, "%s: %s\nTry '%s --help'.\n", kProgramName, line.error.c_str(),
                   kProgramName);
      return kExitUsage;
    case ParsedLine::Kind::kRun:
      break;
  }

  const CliOptions& options = line.options;
  CliUserInterface ui(options, out, err, ::isatty(::fileno(err)) == 1);
  jtag::SteadyTickSource ticks;
  if (!options.simulate) {
    return RunCommands(
        options, [] { return port::MakeHardwareDrivers(); }, ticks, ui, TrapImageFor(options));
  }
  // The simulated boards live as long as the program: every command meets the same board.
  sim::SimBoards boards;
  ConfigureSimBoards(options.sim, boards);
  const sim::SimTrapImage stand_in;
  return RunCommands(options, sim::MakeSimDriverFactory(boards), ticks, ui,
                     SimulatedTrapImage(options, boards, stand_in));
}

target::TrapImageSource SimulatedTrapImage(const CliOptions& options, sim::SimBoards& boards,
                                           const sim::SimTrapImage& stand_in) {
  if (options.trap_path) {
    boards.lpt1.ClearExpectedTrapImage();
    return TrapImageFor(options);
  }
  // The board is told to expect exactly the stand-in, so a connect proves it loaded it whole.
  boards.lpt1.ExpectTrapImage(stand_in.Bytes());
  return target::TrapImageAs(target::kTrapFileName, stand_in.Path());
}

}  // namespace cli
