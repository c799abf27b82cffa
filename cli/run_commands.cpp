#include "cli/run_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "cli/failure_reasons.h"
#include "cli/list_ports.h"
#include "cli/sim_setup.h"
#include "cli/stop_signals.h"
#include "sim/simulated_pc.h"
#include "target/choices.h"
#include "target/command_guard.h"
#include "target/program_state.h"
#include "target/trap_interface.h"

namespace cli {
namespace {

constexpr const char* kConnectCommand = "connect";

// The port start-up obtains: the chosen one, and only that one, so that a PC whose only port
// is LPT2, or two runs on two ports, work.
std::uint16_t ChosenPortBase(const CliOptions& options) {
  return options.port == PortChoice::kLpt2 ? port::kLpt2Base : port::kLpt1Base;
}

const char* PortLabel(const CliOptions& options) {
  return options.port == PortChoice::kLpt2 ? "LPT2" : "LPT1";
}

bool Connects(const CliOptions& options) {
  return std::any_of(options.commands.begin(), options.commands.end(), [](const CommandCall& call) {
    return std::strcmp(call.command->name, kConnectCommand) == 0;
  });
}

// A missing or unusable trap image is found before the port is opened: connect would
// otherwise halt the CPU and clear its RAM before it even looked for the file.
bool PreloadTrapImage(target::TrapImageSource& source, CliUserInterface& ui, bool verbose) {
  const std::string path = source.locate(source.name);
  target::TrapImageRead read = target::ReadTrapImage(path);
  if (!read.ok) {
    ui.PrintReason(std::string(kConnectCommand) + ": " +
                   target::TrapImageProblem(source, source.name, path, read.error) +
                   "; the board was not touched");
    return false;
  }
  if (verbose)
    ui.PrintReason("trap image " + path + ", " + std::to_string(read.bytes.size()) + " bytes");
  source.preloaded = std::make_shared<const std::vector<std::uint8_t>>(std::move(read.bytes));
  return true;
}

std::uint32_t WindowSize(const CliOptions& options) {
  return options.capacity == CapacityChoice::k2Mb ? target::kFlashSize2Mb : target::kFlashSize1Mb;
}

bool OnStream(const CommandCall& call) {
  return call.command->takes_stream && !call.arguments.empty() &&
         call.arguments.front() == kStandardStream;
}

// What a command is given: its file, or for "-" the standard stream; stdin is read once, on
// first use, and every later "-" gets the same image (write - verify -).
class ArgsMaker {
 public:
  ArgsMaker(const CliOptions& options, const StandardStreams& streams)
      : options_(options), streams_(streams) {}

  RunArgs For(const CommandCall& call) {
    RunArgs run;
    if (!call.arguments.empty()) run.args.file = call.arguments.front();
    run.args.skip_erased_pieces = options_.skip_erased_pieces;
    run.read_back = options_.read_back;
    if (OnStream(call)) {
      if (call.command->stream_is_output) {
        run.args.dump_fd = streams_.output;
      } else {
        if (!input_) input_ = ReadImageStream(streams_.input, WindowSize(options_));
        run.args.image = input_;
      }
    }
    return run;
  }

 private:
  const CliOptions& options_;
  const StandardStreams& streams_;
  std::shared_ptr<const target::ImageBytes> input_;
};

ReasonContext ContextFor(const CommandCall& call, const CliOptions& options, bool read_back,
                         int signal) {
  ReasonContext context;
  context.command = call.command->name;
  context.port = PortLabel(options);
  context.port_base = ChosenPortBase(options);
  context.poll_limit = options.poll_limit;
  context.after_write = read_back;
  context.stream = OnStream(call);
  context.signal = signal;
  return context;
}

}  // namespace

int RunCommands(const CliOptions& options, port::LptPort::DriverFactory drivers,
                jtag::TickSource& ticks, CliUserInterface& ui, target::TrapImageSource trap,
                const StandardStreams& streams) {
  if (Connects(options)) {
    if (!PreloadTrapImage(trap, ui, options.verbose)) return kExitFailed;
    // Said once the image is had, so that a failure keeps its one line.
    if (options.simulate && options.trap_path)
      ui.PrintReason(
          "--trap with --simulate: the simulated board takes any image and runs no code");
  }
  target::ProgramState state(std::move(drivers), ticks);
  state.trap_image = std::move(trap);
  state.trap.TrapPollLimit = options.poll_limit;
  state.link.Mode = options.exact ? debuglink::LinkMode::kExact : debuglink::LinkMode::kChecked;
  ArgsMaker args(options, streams);
  if (!target::StartUp(state, ui, ChosenPortBase(options))) return kExitFailed;
  // Said once: which of the ways to the port was taken, and so how fast every access is.
  if (options.verbose)
    ui.PrintReason(std::string(PortLabel(options)) + ": " + state.lpt.AccessDescription());

  int status = kExitDone;
  for (const CommandCall& call : options.commands) {
    const std::string name = call.command->name;
    // Connect and erase have no safe point inside: a stop asked during them takes effect here.
    if (const int signal = ui.StopSignal()) {
      ui.PrintReason(name + ": stopped by " + SignalName(signal) +
                     " before it started; it and the commands after it did not run");
      status = kSignalExitBase + signal;
      break;
    }
    const RunArgs run = args.For(call);
    Ran ran;
    ui.BeginCommand(call.command->name);
    ran.outcome = target::RunGuarded(ui, [&] {
      ran = call.command->run(state, ui, run);
      return ran.outcome;
    });
    ui.EndCommand();
    const target::Outcome& outcome = ran.outcome;
    if (const std::string note = ReadAgainNote(outcome);
        options.verbose && !options.exact && !note.empty())
      ui.PrintReason(name + ": " + note);
    if (outcome.Done()) {
      if (const std::string note = SkippedPiecesNote(outcome); !note.empty())
        ui.PrintReason(name + ": " + note);
      if (outcome.mirrored_halves)
        ui.PrintReason(name +
                       ": warning: the two halves of the 2 MB window are the same bytes: a 1 MB "
                       "chip shows up twice (its address line A20 is not decoded); use --size "
                       "1M (the dump was written all the same)");
      continue;
    }
    const int signal = ui.StopSignal();
    ui.PrintReason(name + ": " +
                   FailureReason(outcome, ContextFor(call, options, ran.read_back, signal)));
    status =
        outcome.result == target::CommandResult::kStopped ? kSignalExitBase + signal : kExitFailed;
    break;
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
    case ParsedLine::Kind::kListPorts:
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
  const bool progress = options.progress && ::isatty(::fileno(err)) == 1;
  CliUserInterface ui(options, log, err, progress, CliUserInterface::SteadySeconds,
                      InstallStopSignals());
  jtag::SteadyTickSource ticks;
  if (!options.simulate) {
    return RunCommands(
        options, [] { return port::MakeHardwareDrivers(); }, ticks, ui, TrapImageFor(options));
  }
  // The simulated PC lives as long as the program: every command meets the same board.
  sim::SimulatedPc pc;
  ConfigureSimBoards(options.sim, pc.boards);
  return RunCommands(options, pc.Drivers(), ticks, ui, SimulatedTrapImage(options, pc));
}

target::TrapImageSource SimulatedTrapImage(const CliOptions& options, sim::SimulatedPc& pc) {
  return options.trap_path ? pc.TrapImageAt(*options.trap_path) : pc.StandInTrapImage();
}

}  // namespace cli
