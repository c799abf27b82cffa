// The trap handler at work on the simulated board: a 2 MB connect, erase and write (read-back
// included) and a 2 MB read, as zelvok-jtag-cli --simulate --size 2M runs them, at both of the
// chip's timing presets. For each: the wall time, the board's own time, the instructions the
// board's CPU executed and how many it ran per second of wall time, and the host's port
// accesses, erase's apart (its progress reads grow with the chip's erase time), against the
// figures of the link before the board ran code.
//
//   zelvok-handler-bench [fast|typical]...   default: both
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/quiet_run.h"
#include "bench/random_image.h"
#include "cli/cli_options.h"
#include "cli/run_commands.h"
#include "sim/simulated_pc.h"

namespace {

constexpr const char* kImagePath = "/tmp/zelvok-handler-bench.bin";  // removed afterwards
constexpr const char* kDumpPath = "/tmp/zelvok-handler-bench-dump.bin";
constexpr double kMega = 1.0e6;
constexpr double kNsPerSecond = 1.0e9;
// The checked link's accesses when the board acted the trap's commands out without running
// code (main a7d5770, zelvok-link-bench accesses): a 2 MB read, and the proved write of a
// random 2 MB image as one line, connect and erase included.
constexpr double kBeforeReadAccesses = 144.55e6;
constexpr double kBeforeWriteAccesses = 153.49e6;

struct Run {
  int status = 0;
  std::uint64_t accesses = 0;
  std::uint64_t instructions = 0;  // the board's CPU
  double wall_seconds = 0;
  double board_seconds = 0;
  std::string reason;  // the last line on stderr
};

// One command line on `pc`, on the board's own clock, as zelvok-jtag-cli --simulate runs it.
Run RunLine(sim::SimulatedPc& pc, const std::vector<std::string>& args) {
  const cli::ParsedLine line = cli::ParseCommandLine(args);
  if (line.kind != cli::ParsedLine::Kind::kRun) {
    std::fprintf(stderr, "zelvok-handler-bench: %s\n", line.error.c_str());
    std::exit(cli::kExitUsage);
  }
  sim::Board& board = pc.boards.lpt1;
  const sim::BoardCounters before = board.Counters();
  const std::uint64_t executed_before = board.Cpu().Executed();
  const std::uint64_t board_before = board.NowNs();
  const auto wall_before = std::chrono::steady_clock::now();
  const bench::QuietRun quiet = bench::RunQuietly(line, pc, &pc.Ticks());
  Run run;
  run.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
  run.status = quiet.status;
  run.reason = quiet.reason;
  const sim::BoardCounters after = board.Counters();
  run.accesses =
      (after.data_writes - before.data_writes) + (after.status_reads - before.status_reads);
  // A connect restarts the CPU, whose count starts again at 0.
  const std::uint64_t executed = board.Cpu().Executed();
  run.instructions = executed >= executed_before ? executed - executed_before : executed;
  run.board_seconds = static_cast<double>(board.NowNs() - board_before) / kNsPerSecond;
  return run;
}

void PrintRow(const char* what, const Run& run) {
  const double per_second =
      run.wall_seconds > 0 ? static_cast<double>(run.instructions) / run.wall_seconds : 0.0;
  std::printf("%-26s %8.2f %9.2f %10.2f %9.1f %10.2f  exit %d%s%s\n", what, run.wall_seconds,
              run.board_seconds, static_cast<double>(run.instructions) / kMega, per_second / kMega,
              static_cast<double>(run.accesses) / kMega, run.status, run.status != 0 ? ": " : "",
              run.status != 0 ? run.reason.c_str() : "");
}

bool Preset(const char* timing) {
  const auto line = [timing](std::vector<std::string> commands) {
    std::vector<std::string> args = {"--simulate", "--size", "2M", "--sim-timing", timing};
    args.insert(args.end(), commands.begin(), commands.end());
    return args;
  };
  std::vector<Run> steps;
  {
    sim::SimulatedPc pc;
    for (const auto& commands :
         std::vector<std::vector<std::string>>{{"connect"}, {"erase"}, {"write", kImagePath}})
      steps.push_back(RunLine(pc, line(commands)));
  }
  sim::SimulatedPc whole_pc;
  const Run whole = RunLine(whole_pc, line({"connect", "erase", "write", kImagePath}));
  sim::SimulatedPc read_pc;
  const Run read = RunLine(read_pc, line({"read", kDumpPath}));

  std::printf("--- --sim-timing %s: zelvok-jtag-cli --simulate --size 2M\n", timing);
  std::printf("%-26s %8s %9s %10s %9s %10s\n", "", "wall s", "board s", "CPU M ins", "M ins/s",
              "M accesses");
  PrintRow("connect", steps[0]);
  PrintRow("erase", steps[1]);
  PrintRow("write (read-back incl.)", steps[2]);
  PrintRow("connect erase write", whole);
  PrintRow("read", read);
  const double apart = static_cast<double>(whole.accesses - steps[1].accesses);
  std::printf(
      "accesses against the board that ran no code: read %.3fx (%.2f M before), "
      "connect erase write %.3fx, without erase's %.3fx (%.2f M before)\n\n",
      static_cast<double>(read.accesses) / kBeforeReadAccesses, kBeforeReadAccesses / kMega,
      static_cast<double>(whole.accesses) / kBeforeWriteAccesses, apart / kBeforeWriteAccesses,
      kBeforeWriteAccesses / kMega);
  bool done = whole.status == 0 && read.status == 0;
  for (const Run& step : steps) done = done && step.status == 0;
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> presets;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "fast") != 0 && std::strcmp(argv[i], "typical") != 0) {
      std::fprintf(stderr, "usage: zelvok-handler-bench [fast|typical]...\n");
      return 2;
    }
    presets.push_back(argv[i]);
  }
  if (presets.empty()) presets = {"fast", "typical"};
  if (!bench::WriteRandomImage(kImagePath)) return 1;
  bool done = true;
  for (const char* timing : presets) done = Preset(timing) && done;
  std::remove(kImagePath);
  std::remove(kDumpPath);
  return done ? 0 : 1;
}
