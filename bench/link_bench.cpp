// The checked link, the default of the command line and the window, against the exact one, on
// the simulated board: what each costs in port accesses, what each makes of a noisy cable, and
// what a command's start costs the processor.
//
//   zelvok-link-bench [accesses] [detect] [noisy [SEEDS]]   default: all, 6 seeds per error rate
//
// accesses: each command as zelvok-jtag-cli --simulate --size 2M runs it (and the window, which
// runs the same steps), with and without --exact: a 2 MB read; connect, erase and the write of a
// random 2 MB image (the read-back included) one by one on the same board, and the proved write
// they make as one line; the write alone as ZELVOK_LINK=exact has it; the read and the proved
// write again with the board's reply delay at 1,500 clocks. Each against the floor of what its
// link traffic must cost (see Floor) and, for the two whole jobs, the ratio of the checked link
// to --exact against the limit it must stay within, with the time at a real port's speed (1 us
// per access on the direct path, 1.55 us on ppdev ioctls).
//
// detect: the processor time of zelvok-jtag-cli --simulate detect, its JtagInit waits slept
// on the real clock, against its limit.
//
// noisy: 2 MB reads with TDO bit errors at 1, 3, 10 and 30 per million sampled bits, one run
// per seed, on both links: how many exit 0 with the flash's bytes, how many fail with a reason,
// and how many exit 0 with a wrong dump, which must be none on the checked link; and the block
// reads beyond the plan that a run which exited 0 made on average.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/quick_ticks.h"
#include "bench/random_image.h"
#include "cli/cli_options.h"
#include "cli/run_commands.h"
#include "cli/sim_setup.h"
#include "sim/simulated_pc.h"

namespace {

constexpr const char* kImagePath = "/tmp/zelvok-link-bench.bin";  // removed afterwards
constexpr const char* kDumpPath = "/tmp/zelvok-link-bench-dump.bin";
constexpr std::uint32_t kBytes = 0x200000;       // the 2 MB window
constexpr double kDirectAccessSeconds = 1.0e-6;  // one inb/outb on an ISA-speed port
constexpr double kIoctlAccessSeconds = 1.55e-6;  // the same through a ppdev ioctl
constexpr double kReadLimit = 1.30;   // a checked read may cost this much of an exact one
constexpr double kWriteLimit = 0.65;  // a checked proved write at most this much
constexpr std::uint32_t kSlowReplyClocks = 1500;  // a CPU slow to answer, within the start wait
constexpr double kDetectCpuLimit = 0.05;          // seconds of processor time for a detect
constexpr double kMega = 1.0e6;
constexpr std::uint32_t kErrorRates[] = {1, 3, 10, 30};  // TDO bit errors per million samples
constexpr int kDefaultSeeds = 6;
// Block reads of a 2 MB read with nothing read again: the CPU check, then every 256-byte block
// twice on the checked link, once with --exact.
constexpr std::uint64_t kBlocks = kBytes / 256;
constexpr std::uint64_t kPlannedReads[] = {1 + 2 * kBlocks, 1 + kBlocks};

// What the link must carry, in the least port accesses that can carry it: every byte either
// way as its eleven-clock data packet (the acknowledges ride on the other side's data
// clocks), two writes per clock, and a status read on every clock that brings the host a bit
// of the target's: each clock of its data packets and both of each acknowledge.
constexpr std::uint64_t kPacketClocks = 11;
constexpr std::uint64_t kWritesPerClock = 2;
constexpr std::uint64_t kAckClocks = 2;

cli::CliOptions Parse(const std::vector<std::string>& args) {
  const cli::ParsedLine line = cli::ParseCommandLine(args);
  if (line.kind != cli::ParsedLine::Kind::kRun) {
    std::fprintf(stderr, "zelvok-link-bench: %s\n", line.error.c_str());
    std::exit(cli::kExitUsage);
  }
  return line.options;
}

struct Run {
  int status = 0;
  std::uint64_t accesses = 0;
  std::uint64_t floor = 0;  // see kPacketClocks
  std::string reason;       // the last line on stderr
};

// One command line on `pc`, as zelvok-jtag-cli --simulate runs it.
Run RunLine(sim::SimulatedPc& pc, const std::vector<std::string>& args,
            jtag::TickSource* ticks = nullptr) {
  const cli::CliOptions options = Parse(args);
  cli::ConfigureSimBoards(options.sim, pc.boards);
  std::FILE* quiet = std::fopen("/dev/null", "w");
  char* err_text = nullptr;
  std::size_t err_size = 0;
  std::FILE* err = ::open_memstream(&err_text, &err_size);
  bench::QuickTicks quick;
  const sim::BoardCounters before = pc.boards.lpt1.Counters();
  Run run;
  {
    cli::CliUserInterface ui(options, quiet, err, false);
    run.status = cli::RunCommands(options, pc.Drivers(), ticks != nullptr ? *ticks : quick, ui,
                                  cli::SimulatedTrapImage(options));
  }
  const sim::BoardCounters after = pc.boards.lpt1.Counters();
  run.accesses =
      (after.data_writes - before.data_writes) + (after.status_reads - before.status_reads);
  const std::uint64_t to_target = after.bytes_received - before.bytes_received;
  const std::uint64_t to_host = after.bytes_sent - before.bytes_sent;
  const std::uint64_t acks = after.acks_sent - before.acks_sent;
  run.floor = kWritesPerClock * kPacketClocks * (to_target + to_host) + kPacketClocks * to_host +
              kAckClocks * acks;
  std::fclose(err);
  std::string text(err_text, err_size);
  std::free(err_text);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  run.reason = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  std::fclose(quiet);
  return run;
}

std::vector<std::string> Line(bool exact, std::vector<std::string> commands) {
  std::vector<std::string> args = {"--simulate", "--size", "2M"};
  if (exact) args.insert(args.begin() + 1, "--exact");
  args.insert(args.end(), commands.begin(), commands.end());
  return args;
}

double Ratio(std::uint64_t a, std::uint64_t b) {
  return b == 0 ? 0.0 : static_cast<double>(a) / static_cast<double>(b);
}

// One row: a command on both links, in millions of accesses.
void PrintRow(const char* what, const Run& checked, const Run& exact) {
  std::printf("%-28s %9.2f %9.2f %7.3fx %9.2f %7.3fx %9.2f %7.3fx  exit %d/%d\n", what,
              static_cast<double>(checked.accesses) / kMega,
              static_cast<double>(exact.accesses) / kMega, Ratio(checked.accesses, exact.accesses),
              static_cast<double>(checked.floor) / kMega, Ratio(checked.accesses, checked.floor),
              static_cast<double>(exact.floor) / kMega, Ratio(exact.accesses, exact.floor),
              checked.status, exact.status);
}

// A whole job's ratio against its limit, and its time at a real port's speed.
bool PrintLimit(const char* what, const Run& checked, const Run& exact, double limit) {
  const double ratio = Ratio(checked.accesses, exact.accesses);
  const auto at = [](const Run& run, double seconds) {
    return static_cast<double>(run.accesses) * seconds;
  };
  std::printf("%-13s %13llu %13llu %7.3fx (limit %.2fx: %s)\n", what,
              static_cast<unsigned long long>(checked.accesses),
              static_cast<unsigned long long>(exact.accesses), ratio, limit,
              ratio <= limit ? "met" : "MISSED");
  std::printf("%-13s at 1 us: %6.1f s checked, %6.1f s exact; at 1.55 us: %6.1f s, %6.1f s\n", "",
              at(checked, kDirectAccessSeconds), at(exact, kDirectAccessSeconds),
              at(checked, kIoctlAccessSeconds), at(exact, kIoctlAccessSeconds));
  return ratio <= limit;
}

using BoardSetting = std::function<void(sim::Board&)>;

// The command lines on one fresh board, one after the other: each run's figures.
std::vector<Run> OnOneBoard(bool exact, const std::vector<std::vector<std::string>>& lines,
                            const BoardSetting& setting = {}) {
  sim::SimulatedPc pc;
  if (setting) setting(pc.boards.lpt1);
  std::vector<Run> runs;
  for (const auto& commands : lines) runs.push_back(RunLine(pc, Line(exact, commands)));
  return runs;
}

struct Both {
  Run checked, exact;
};

int Accesses() {
  if (!bench::WriteRandomImage(kImagePath)) return 1;
  const std::vector<std::string> read = {"read", kDumpPath};
  const std::vector<std::string> proved = {"connect", "erase", "write", kImagePath};
  const BoardSetting slow = [](sim::Board& b) { b.SetReplyDelay(kSlowReplyClocks); };

  Both read_run, proved_run, slow_read, slow_proved, one_by_one[3];
  for (const bool exact : {false, true}) {
    const auto put = [exact](Both& both, const Run& run) {
      (exact ? both.exact : both.checked) = run;
    };
    put(read_run, OnOneBoard(exact, {read}).back());
    put(proved_run, OnOneBoard(exact, {proved}).back());
    const std::vector<Run> steps =
        OnOneBoard(exact, {{"connect"}, {"erase"}, {"write", kImagePath}});
    for (int i = 0; i < 3; ++i) put(one_by_one[i], steps[static_cast<std::size_t>(i)]);
    put(slow_read, OnOneBoard(exact, {read}, slow).back());
    put(slow_proved, OnOneBoard(exact, {proved}, slow).back());
  }

  std::printf("--- port accesses (millions), zelvok-jtag-cli --simulate --size 2M\n");
  std::printf("%-28s %9s %9s %8s %9s %8s %9s %8s\n", "", "checked", "--exact", "ratio", "floor",
              "checked", "floor", "exact");
  std::printf("%-28s %9s %9s %8s %9s %8s %9s %8s\n", "", "", "", "", "checked", "/floor", "exact",
              "/floor");
  std::printf(
      "(floor: each byte's 11 clocks either way, 2 writes a clock, a status read on each\n"
      " clock of the target's data and acknowledge packets)\n");
  PrintRow("read", read_run.checked, read_run.exact);
  PrintRow("connect", one_by_one[0].checked, one_by_one[0].exact);
  PrintRow("erase", one_by_one[1].checked, one_by_one[1].exact);
  PrintRow("write (read-back included)", one_by_one[2].checked, one_by_one[2].exact);
  PrintRow("connect erase write", proved_run.checked, proved_run.exact);
  std::printf("reply delay %u clocks:\n", kSlowReplyClocks);
  PrintRow("read", slow_read.checked, slow_read.exact);
  PrintRow("connect erase write", slow_proved.checked, slow_proved.exact);

  std::printf("\n--- whole jobs: the checked link against --exact\n");
  std::printf("%-13s %13s %13s %8s\n", "", "checked", "--exact", "ratio");
  bool met = PrintLimit("read", read_run.checked, read_run.exact, kReadLimit);
  met = PrintLimit("proved write", proved_run.checked, proved_run.exact, kWriteLimit) && met;
  // The window's steps are the command line's defaults; with ZELVOK_LINK=exact, the reference
  // write alone, as these options give it.
  sim::SimulatedPc reference_pc;
  const Run reference =
      RunLine(reference_pc,
              Line(true, {"--no-verify", "--no-skip", "connect", "erase", "write", kImagePath}));
  std::printf("%-13s %13s %13llu  (ZELVOK_LINK=exact in the window)  exit %d\n", "write alone", "",
              static_cast<unsigned long long>(reference.accesses), reference.status);
  std::remove(kImagePath);
  std::remove(kDumpPath);
  bool all_done = true;
  for (const Both* both : {&read_run, &proved_run, &slow_read, &slow_proved, &one_by_one[0],
                           &one_by_one[1], &one_by_one[2]})
    all_done = all_done && both->checked.status == 0 && both->exact.status == 0;
  all_done = all_done && reference.status == 0;
  return all_done && met ? 0 : 1;
}

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A simulated detect with the real clock: JtagInit's three 100 ms waits are slept, so nearly
// all of its wall time is no processor time.
int Detect() {
  sim::SimulatedPc pc;
  jtag::SteadyTickSource ticks;
  const double cpu_before = CpuSeconds();
  const auto wall_before = std::chrono::steady_clock::now();
  const Run run = RunLine(pc, {"--simulate", "detect"}, &ticks);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
  const double cpu = CpuSeconds() - cpu_before;
  std::printf("\n--- zelvok-jtag-cli --simulate detect, its waits on the real clock\n");
  std::printf("processor time %.4f s (limit %.2f s: %s), wall time %.3f s, exit %d\n", cpu,
              kDetectCpuLimit, cpu < kDetectCpuLimit ? "met" : "MISSED", wall, run.status);
  return cpu < kDetectCpuLimit && run.status == 0 ? 0 : 1;
}

std::vector<std::uint8_t> FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Outcomes {
  std::uint64_t extra_reads = 0;  // block reads beyond the plan, over the runs that exited 0
  int right = 0;
  int failed = 0;
  int wrong = 0;
  std::size_t fewest_wrong = 0;  // bytes differing, over the wrong dumps
  std::size_t most_wrong = 0;
  std::string a_reason;
};

int Noisy(int seeds) {
  std::printf("\n--- 2 MB reads with TDO bit errors, %d seeds per rate\n", seeds);
  std::printf("%-8s %-8s %6s %7s %14s %12s  %s\n", "per 1e6", "link", "right", "failed",
              "WRONG (bytes)", "extra reads", "a reason");
  int wrong_on_checked = 0;
  for (const std::uint32_t rate : kErrorRates) {
    for (const bool exact : {false, true}) {
      Outcomes o;
      for (int seed = 1; seed <= seeds; ++seed) {
        std::remove(kDumpPath);
        sim::SimulatedPc pc;
        const std::string errors = std::to_string(rate) + "," + std::to_string(seed);
        const Run run = RunLine(pc, Line(exact, {"--sim-tdo-errors", errors, "read", kDumpPath}));
        if (pc.boards.lpt1.Counters().tdo_errors == 0) std::printf("(seed %d: no error)\n", seed);
        if (run.status != cli::kExitDone) {
          ++o.failed;
          o.a_reason = run.reason;
          continue;
        }
        const std::vector<std::uint8_t> dump = FileBytes(kDumpPath);
        const std::vector<std::uint8_t>& flash = pc.boards.lpt1.Flash();
        std::size_t differ = dump.size() == kBytes ? 0 : kBytes;
        for (std::size_t i = 0; i < dump.size() && i < kBytes; ++i) differ += dump[i] != flash[i];
        std::uint64_t block_reads = 0;
        for (const sim::DecodedCommand& c : pc.boards.lpt1.Commands())
          block_reads += c.kind == sim::CommandKind::kBlockRead ? 1 : 0;
        o.extra_reads += block_reads - kPlannedReads[exact ? 1 : 0];
        if (differ == 0) {
          ++o.right;
          continue;
        }
        ++o.wrong;
        o.fewest_wrong = o.wrong == 1 ? differ : std::min(o.fewest_wrong, differ);
        o.most_wrong = std::max(o.most_wrong, differ);
      }
      if (!exact) wrong_on_checked += o.wrong;
      const std::string wrong = o.wrong == 0 ? "0"
                                             : std::to_string(o.wrong) + " (" +
                                                   std::to_string(o.fewest_wrong) + "-" +
                                                   std::to_string(o.most_wrong) + ")";
      const int exited0 = o.right + o.wrong;
      std::printf("%-8u %-8s %6d %7d %14s %12.1f  %s\n", rate, exact ? "--exact" : "checked",
                  o.right, o.failed, wrong.c_str(),
                  exited0 > 0 ? static_cast<double>(o.extra_reads) / exited0 : 0.0,
                  o.a_reason.c_str());
    }
  }
  std::remove(kDumpPath);
  std::printf("wrong dumps that exited 0 on the checked link: %d\n", wrong_on_checked);
  return wrong_on_checked == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool accesses = argc == 1;
  bool detect = argc == 1;
  bool noisy = argc == 1;
  int seeds = kDefaultSeeds;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "accesses") == 0) accesses = true;
    if (std::strcmp(argv[i], "detect") == 0) detect = true;
    if (std::strcmp(argv[i], "noisy") == 0) noisy = true;
    if (std::atoi(argv[i]) > 0) seeds = std::atoi(argv[i]);
  }
  int status = 0;
  if (accesses) status |= Accesses();
  if (detect) status |= Detect();
  if (noisy) status |= Noisy(seeds);
  return status;
}
