#include "cli/run_commands.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "board/trap_interface.h"
#include "cli/failure_reasons.h"
#include "cli/help_text.h"
#include "cli/list_ports.h"
#include "cli/preflight.h"
#include "cli/range_lines.h"
#include "cli/region.h"
#include "cli/result_lines.h"
#include "cli/sim_setup.h"
#include "cli/stop_signals.h"
#include "files/own_trap_image.h"
#include "flash/capacity_probe.h"
#include "flash/run_command.h"
#include "port/hardware_drivers.h"
#include "port/lpt_table.h"
#include "program/choices.h"
#include "program/command_guard.h"
#include "program/program_state.h"
#include "program/shell.h"
#include "program/step_plan.h"
#include "sim/simulated_pc.h"

namespace cli {
namespace {

// The port start-up obtains: the chosen one, and only that one, so that a PC whose only port
// is LPT2, or two runs on two ports, work.
const port::LptEntry& ChosenPort(const CliOptions& options) {
  return options.port == PortChoice::kLpt2 ? port::kLpt2 : port::kLpt1;
}

bool OnStream(const CommandCall& call) {
  return call.command->file != FileRole::kNone && !call.arguments.empty() &&
         call.arguments.front() == kStandardStream;
}

// What a command is given: its file, or for "-" the standard stream, whose image the checks
// before the board read once for every "-" on the line (write - verify -). Its steps are the
// plan's.
program::CommandArgs ArgsFor(const CommandCall& call, std::size_t index, const CliOptions& options,
                             const StandardStreams& streams, const PreparedInputs& prepared) {
  program::CommandArgs args;
  if (!call.arguments.empty()) args.file = call.arguments.front();
  if (call.command->file == FileRole::kDump)
    args.dump_stream = OnStream(call) ? streams.output : prepared.DumpStream(index);
  if (call.command->file == FileRole::kImage && OnStream(call))
    args.image = prepared.standard_input;
  if (TakesRegion(call.command->id)) {
    args.region_offset = options.region_offset.value_or(0);
    args.region_length = options.region_length.value_or(0);
  }
  return args;
}

// What the options set of the steps; --no-verify is the reference write alone, without the look
// before it either.
program::StepSettings StepsOf(const CliOptions& options) {
  program::StepSettings steps;
  steps.link = options.exact ? debuglink::LinkMode::kExact : debuglink::LinkMode::kChecked;
  steps.read_back = options.read_back;
  steps.skip_erased_pieces = options.skip_erased_pieces;
  return steps;
}

// What the trap image is, in the words of -v and of connect's result line.
std::string TrapImageLabel(const files::TrapImageSource& trap, const std::string& path) {
  return trap.description.empty() ? path : trap.description;
}

// What the command's result line, reason and notes may name.
CommandContext ContextFor(const CommandCall& call, const CliOptions& options,
                          const program::ProgramState& state, bool read_back,
                          const std::string& trap_image, double seconds, int signal) {
  CommandContext context;
  context.command = call.command->name;
  context.id = call.command->id;
  if (!call.arguments.empty()) context.file = call.arguments.front();
  context.stream = OnStream(call);
  context.port = ChosenPort(options).name;
  // The registers really driven: a PCI card, or a kernel that numbered the ports otherwise.
  context.port_base =
      state.lpt.RealBase() != 0 ? state.lpt.RealBase() : ChosenPort(options).usual_base;
  context.poll_limit = options.poll_limit;
  context.read_back = read_back;
  context.signal = signal;
  context.seconds = seconds;
  context.trap_image = trap_image;
  context.trap_length = state.trap.TrapLength;
  context.window = program::WindowOf(options.capacity);
  context.handler_looked = !options.exact;
  context.our_handler = state.trap.OurHandler;
  context.findings = state.trap.Findings;
  if (TakesRegion(call.command->id)) {
    context.region_offset = options.region_offset.value_or(0);
    if (HasRegion(options)) context.region = RegionOf(options);
  }
  return context;
}

// The one rule for a stop between two steps of the run, where the board and the files are at
// rest: when a stop was asked and nothing has failed, the run ends there, with 128 + the
// signal and one line (`line` of the signal's name) that says where it ended.
bool StopsHere(CliUserInterface& ui, int& status,
               const std::function<std::string(const std::string& signal)>& line) {
  const int signal = ui.StopSignal();
  if (signal == 0 || status != kExitDone) return false;
  ui.PrintReason(line(SignalName(signal)));
  status = kSignalExitBase + signal;
  return true;
}

}  // namespace

int RunCommands(const CliOptions& options, port::LptPort::DriverFactory drivers,
                jtag::TickSource& ticks, CliUserInterface& ui, files::TrapImageSource trap,
                const StandardStreams& streams) {
  // Every file first: nothing may be halted or erased for a run that cannot finish.
  PreparedInputs prepared;
  if (std::string refusal; !CheckInputs(options, streams, trap, prepared, refusal)) {
    ui.PrintReason(refusal);
    return kExitFailed;
  }
  const std::string trap_label = TrapImageLabel(trap, prepared.trap_path);
  if (options.verbose && !prepared.trap_path.empty())
    ui.PrintReason("trap image " + trap_label + ", " + std::to_string(trap.preloaded->size()) +
                   " bytes");
  int status = kExitDone;
  if (StopsHere(ui, status, [](const std::string& signal) {
        return "stopped by " + signal + " before the board was touched";
      }))
    return status;

  program::ProgramState state(std::move(drivers), ticks);
  state.trap_image = std::move(trap);
  state.trap.TrapPollLimit = options.poll_limit;
  if (!program::StartUp(state, ui, ChosenPort(options).usual_base)) {
    // A stop asked while the port was awaited (another program holds it) breaks the wait off
    // and is a stop like any other.
    if (const int signal = ui.StopSignal()) return kSignalExitBase + signal;
    // The reasons above say what each way to the port found; this says where to go from here.
    ui.PrintReason("no way to " + std::string(ChosenPort(options).name) +
                   " worked (the reasons above say why); --simulate tries the tool without "
                   "hardware");
    return kExitFailed;
  }
  // From here on even a forced end leaves TCK and TRST low.
  ui.HoldPortLines(&state.lpt.ActiveRegisters(), state.lpt.PortBase);
  // Said once: which of the ways to the port was taken, and so how fast every access is.
  if (options.verbose)
    ui.PrintReason(std::string(ChosenPort(options).name) + ": " + state.lpt.AccessDescription());

  program::StepPlan plan(StepsOf(options));
  bool capacity_looked = false;  // below the 1 MB window, once per run
  std::string last;              // the command that ran last
  for (std::size_t index = 0; index < options.commands.size(); ++index) {
    const CommandCall& call = options.commands[index];
    const std::string name = call.command->name;
    if (StopsHere(ui, status, [&name](const std::string& signal) {
          return name + ": stopped by " + signal +
                 " before it started; it and the commands after it did not run";
        }))
      break;
    if (options.verbose && HasRegion(options) && TakesRegion(call.command->id))
      ui.PrintReason(name + ": " + RegionNote(options));
    const double started = ui.Now();
    ui.BeginCommand();
    const flash::Ran ran = flash::RunCommand(call.command->id, plan, state, ui,
                                             ArgsFor(call, index, options, streams, prepared));
    ui.EndCommand();
    // Its reader sees the end of the dump now, not at the end of the run.
    prepared.CloseDumpStream(index);
    last = name;
    const program::Outcome& outcome = ran.outcome;
    if (const std::string note = ReadAgainNote(outcome);
        options.verbose && !options.exact && !note.empty())
      ui.PrintReason(name + ": " + note);
    const CommandContext context =
        ContextFor(call, options, state, ran.read_back, trap_label, ui.Now() - started, 0);
    // The result line says it of a connect that got to its end, unless -q keeps it back.
    if (options.verbose && call.command->id == CommandId::kConnect &&
        (outcome.Done() ? options.quiet : state.trap.OurHandler))
      ui.PrintReason(name + ": trap image " + trap_label + ": " + HandlerWords(context));
    if (outcome.Done()) {
      ui.PrintNote(name + ": " + ResultLine(outcome, context));
      if (call.command->id == CommandId::kConnect && context.our_handler && context.findings) {
        // The chip's size is known: no look below the window is needed to warn of it.
        capacity_looked = context.findings->usable;
        ui.PrintNote(name + ": " + FlashNote(*context.findings));
        if (const std::string note = ChipLargerNote(*context.findings, context.window);
            !note.empty())
          ui.PrintNote(name + ": " + note);
      }
      if (const std::string note = MirroredHalvesNote(outcome); !note.empty())
        ui.PrintNote(name + ": " + note);
      // After the command's own reads, so that they stay as they are.
      if (options.capacity == CapacityChoice::k1Mb && !capacity_looked &&
          !outcome.first_block.empty() && ui.StopSignal() == 0) {
        capacity_looked = true;
        if (flash::FlashBelowWindowAnswers(state, outcome.first_block))
          ui.PrintNote(name + ": " + LooksLike2MbNote(call.command->name));
      }
      continue;
    }
    for (const std::string& line : RangeLines(outcome)) ui.PrintNote(name + ": " + line);
    const int signal = ui.StopSignal();
    ui.PrintReason(name + ": " +
                   FailureReason(outcome, ContextFor(call, options, state, ran.read_back,
                                                     trap_label, ui.Now() - started, signal)));
    status = outcome.result == program::CommandResult::kStopped && signal != 0
                 ? kSignalExitBase + signal
                 : kExitFailed;
    break;
  }
  // A stop that came as the last command finished still stops the run: never exit 0 after one.
  StopsHere(ui, status, [&last](const std::string& signal) {
    return last + ": " + signal +
           " came as it finished: it ran to its end, and the run stopped there";
  });
  program::ShutDown(state, [&ui] { ui.HoldPortLines(nullptr, 0); });
  StopsHere(ui, status,
            [](const std::string& signal) { return "stopped by " + signal + " as the run ended"; });
  return status;
}

files::TrapImageSource TrapImageFor(const CliOptions& options) {
  return options.trap_path ? files::TrapImageAt(*options.trap_path) : files::SearchedTrapImage();
}

int Main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
         const StandardStreams& streams) {
  const ParsedLine line = ParseCommandLine(args);
  switch (line.kind) {
    case ParsedLine::Kind::kHelp:
      std::fputs(UsageText().c_str(), out);
      return kExitDone;
    case ParsedLine::Kind::kVersion:
      std::fputs(VersionText().c_str(), out);
      return kExitDone;
    case ParsedLine::Kind::kListPorts:
      if (line.options.simulate) return ListSimulatedPorts(out);
      return ListPorts(port::SystemOsCalls(), out);
    case ParsedLine::Kind::kUsageError:
      std::fprintf(err, "%s: %s\nTry '%s --help'.\n", kProgramName, line.error.c_str(),
                   kProgramName);
      return kExitUsage;
    case ParsedLine::Kind::kRun:
      break;
  }

  const CliOptions& options = line.options;
  // A dump on stdout leaves the log only stderr.
  std::FILE* log = DumpsToStdout(options) ? err : out;
  const bool progress = options.progress && !options.quiet &&
                        files::SystemFileCalls().IsTerminal(files::HandleOf(err));
  CliUserInterface ui(options, log, err, progress, CliUserInterface::SteadySeconds,
                      InstallStopSignals());
  if (!options.simulate) {
    jtag::SteadyTickSource ticks;
    return RunCommands(
        options, [] { return port::MakeHardwareDrivers(); }, ticks, ui, TrapImageFor(options),
        streams);
  }
  // The simulated PC lives as long as the program: every command meets the same board, and
  // with --sim-state every run does. Its time is the board's: the host's sleeps pass there.
  sim::SimulatedPc pc;
  ConfigureSimBoards(options.sim, pc.boards);
  const std::optional<std::string>& state_file = options.sim.state_file;
  if (std::string why; state_file && !LoadBoardState(*state_file, pc.boards.lpt1, why)) {
    ui.PrintReason(why);
    return kExitFailed;
  }
  int status =
      RunCommands(options, pc.Drivers(), pc.Ticks(), ui, SimulatedTrapImage(options), streams);
  if (std::string why; state_file && !SaveBoardState(*state_file, pc.boards.lpt1, why)) {
    ui.PrintReason(why);
    if (status == kExitDone) status = kExitFailed;
  }
  return status;
}

files::TrapImageSource SimulatedTrapImage(const CliOptions& options) {
  return options.trap_path ? files::TrapImageAt(*options.trap_path) : files::OwnTrapImage();
}

}  // namespace cli
