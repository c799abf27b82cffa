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
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/run_commands.h"
#include "cli/sim_setup.h"
#include "sim/simulated_pc.h"

namespace {

constexpr const char* kImagePath = "/tmp/zelvok-handler-bench.bin";  // removed afterwards
constexpr const char* kDumpPath = "/tmp/zelvok-handler-bench-dump.bin";
constexpr std::uint32_t kBytes = 0x200000;  // the 2 MB window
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

cli::CliOptions Parse(const std::vector<std::string>& args) {
  const cli::ParsedLine line = cli::ParseCommandLine(args);
  if (line.kind != cli::ParsedLine::Kind::kRun) {
    std::fprintf(stderr, "zelvok-handler-bench: %s\n", line.error.c_str());
    std::exit(cli::kExitUsage);
  }
  return line.options;
}

// One command line on `pc`, on the board's own clock, as zelvok-jtag-cli --simulate runs it.
Run RunLine(sim::SimulatedPc& pc, const std::vector<std::string>& args) {
  const cli::CliOptions options = Parse(args);
  cli::ConfigureSimBoards(options.sim, pc.boards);
  std::FILE* quiet = std::fopen("/dev/null", "w");
  char* err_text = nullptr;
  std::size_t err_size = 0;
  std::FILE* err = ::open_memstream(&err_text, &err_size);
  sim::Board& board = pc.boards.lpt1;
  const sim::BoardCounters before = board.Counters();
  const std::uint64_t executed_before = board.Cpu().Executed();
  const std::uint64_t board_before = board.NowNs();
  const auto wall_before = std::chrono::steady_clock::now();
  Run run;
  {
    cli::CliUserInterface ui(options, quiet, err, false);
    run.status =
        cli::RunCommands(options, pc.Drivers(), pc.Ticks(), ui, cli::SimulatedTrapImage(options));
    ;
  }
  run.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
  const sim::BoardCounters after = board.Counters();
  run.accesses =
      (after.data_writes - before.data_writes) + (after.status_reads - before.status_reads);
  run.instructions = board.Cpu().Executed() - executed_before;
  run.board_seconds = static_cast<double>(board.NowNs() - board_before) / kNsPerSecond;
  std::fclose(err);
  std::string text(err_text, err_size);
  std::free(err_text);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  run.reason = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  std::fclose(quiet);
  return run;
}

// Bytes that look random and hold no 4096-byte piece of 0xFF: every piece is sent.
bool WriteRandomImage() {
  std::vector<char> image(kBytes);
  std::uint64_t state = 0x5EED;
  for (char& b : image) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;  // Knuth's LCG
    b = static_cast<char>(state >> 56);
  }
  std::ofstream out(kImagePath, std::ios::binary);
  out.write(image.data(), static_cast<long>(image.size()));
  return static_cast<bool>(out);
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
  if (!WriteRandomImage()) return 1;
  bool done = true;
  for (const char* timing : presets) done = Preset(timing) && done;
  std::remove(kImagePath);
  std::remove(kDumpPath);
  return done ? 0 : 1;
}
