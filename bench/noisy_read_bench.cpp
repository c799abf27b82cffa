// 1 MB reads over a noisy cable on the simulated board, as zelvok-jtag-cli --simulate runs
// them on its default (checked) link, one run per seed: how many give the flash's bytes, how
// many fail with a reason, and how many exit 0 with a dump that differs from the flash, which
// must be none at every error rate; and the block reads a run spends beyond a clean one's.
//
//   zelvok-noisy-read-bench [--jobs N] [PPM:RUNS ...]   default: 3:1000 10:1000 30:1000 100:100
//
// Seeds run from 1 up at each rate. The runs are shared out to N worker processes (default 6),
// each with its own simulated PC and dump file; the figures do not depend on N.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/quiet_run.h"
#include "cli/cli_options.h"
#include "cli/run_commands.h"
#include "cli/sim_setup.h"
#include "sim/simulated_pc.h"

namespace {

constexpr std::uint32_t kBytes = 0x100000;  // the 1 MB window, read through the 2 MB board
constexpr std::uint32_t kWindowBase = 0x7FF00000;
constexpr std::uint32_t kBlock = 256;
// Block reads of a clean run: the CPU check, two per block, the look below the window.
constexpr std::uint64_t kCleanReads = 1 + 2 * (kBytes / kBlock) + 1;
constexpr int kDefaultJobs = 6;

struct Level {
  std::uint32_t per_million;
  int runs;
};

struct Result {
  int status = 0;
  bool exact = false;        // exited 0 and the dump is the flash
  std::uint64_t extra = 0;   // block reads beyond a clean run's
  std::uint64_t errors = 0;  // TDO errors the board injected
  std::string reason;        // the last line on stderr of a failed run
};

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

Result RunSeed(std::uint32_t per_million, int seed, const std::string& dump) {
  std::remove(dump.c_str());
  const std::vector<std::string> args = {"--simulate",
                                         "--size",
                                         "1M",
                                         "--sim-tdo-errors",
                                         std::to_string(per_million) + "," + std::to_string(seed),
                                         "read",
                                         dump};
  const cli::ParsedLine line = cli::ParseCommandLine(args);
  sim::SimulatedPc pc;
  const bench::QuietRun run = bench::RunQuietly(line, pc);
  Result r;
  r.status = run.status;
  r.reason = run.reason;
  r.errors = pc.boards.lpt1.Counters().tdo_errors;
  std::uint64_t reads = 0;
  for (const sim::DecodedCommand& c : pc.boards.lpt1.Commands())
    reads += c.kind == sim::CommandKind::kBlockRead ? 1 : 0;
  r.extra = reads > kCleanReads ? reads - kCleanReads : 0;
  if (r.status == cli::kExitDone) {
    const std::vector<std::uint8_t> got = FileBytes(dump);
    const std::vector<std::uint8_t>& flash = pc.boards.lpt1.Flash();
    const std::size_t from = kWindowBase - pc.boards.lpt1.FlashBase();
    r.exact = got.size() == kBytes &&
              std::equal(got.begin(), got.end(), flash.begin() + static_cast<long>(from));
  }
  std::remove(dump.c_str());
  return r;
}

// A failure's reason without the address, so that runs that failed alike count together.
std::string ReasonKind(const std::string& reason) {
  std::string kind;
  for (std::size_t i = 0; i < reason.size(); ++i) {
    const bool hex =
        i + 8 <= reason.size() && reason.find_first_not_of("0123456789ABCDEF", i) >= i + 8;
    if (hex) {
      kind += "XXXXXXXX";
      i += 7;
    } else {
      kind += reason[i];
    }
  }
  return kind;
}

struct Tally {
  int exact = 0;
  int failed = 0;
  int wrong = 0;
  std::uint64_t extra = 0;
  std::uint64_t errors = 0;
  std::map<std::string, int> reasons;
  std::vector<int> wrong_seeds;
};

}  // namespace

int main(int argc, char** argv) {
  int jobs = kDefaultJobs;
  std::vector<Level> levels;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
      jobs = std::max(1, std::atoi(argv[++i]));
      continue;
    }
    unsigned ppm = 0;
    int runs = 0;
    if (std::sscanf(argv[i], "%u:%d", &ppm, &runs) != 2 || runs <= 0) {
      std::fprintf(stderr, "zelvok-noisy-read-bench: not PPM:RUNS: %s\n", argv[i]);
      return cli::kExitUsage;
    }
    levels.push_back({ppm, runs});
  }
  if (levels.empty()) levels = {{3, 1000}, {10, 1000}, {30, 1000}, {100, 100}};

  std::printf("1 MB reads, zelvok-jtag-cli --simulate --size 1M --sim-tdo-errors PPM,SEED read\n");
  std::printf("%8s %6s %7s %8s %14s %12s %12s\n", "per 1e6", "runs", "exact", "failed",
              "WRONG exit 0", "extra reads", "TDO errors");
  int wrong_total = 0;
  for (const Level& level : levels) {
    // Each worker takes every jobs-th seed and writes one line per run to its pipe.
    std::vector<int> pipes;
    std::vector<pid_t> workers;
    for (int w = 0; w < jobs; ++w) {
      int fds[2];
      if (::pipe(fds) != 0) return 1;
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(fds[0]);
        std::FILE* out = ::fdopen(fds[1], "w");
        const std::string dump = "/tmp/zelvok-noisy-read-" + std::to_string(::getpid()) + ".bin";
        for (int seed = 1 + w; seed <= level.runs; seed += jobs) {
          const Result r = RunSeed(level.per_million, seed, dump);
          std::fprintf(out, "%d %d %d %llu %llu %s\n", seed, r.status, r.exact ? 1 : 0,
                       static_cast<unsigned long long>(r.extra),
                       static_cast<unsigned long long>(r.errors), r.reason.c_str());
        }
        std::fclose(out);
        std::_Exit(0);
      }
      ::close(fds[1]);
      pipes.push_back(fds[0]);
      workers.push_back(pid);
    }
    Tally t;
    for (const int fd : pipes) {
      std::FILE* in = ::fdopen(fd, "r");
      char line[4096];
      while (std::fgets(line, sizeof line, in) != nullptr) {
        int seed = 0, status = 0, exact = 0, used = 0;
        unsigned long long extra = 0, errors = 0;
        if (std::sscanf(line, "%d %d %d %llu %llu %n", &seed, &status, &exact, &extra, &errors,
                        &used) < 5)
          continue;
        std::string reason(line + used);
        if (!reason.empty() && reason.back() == '\n') reason.pop_back();
        t.extra += extra;
        t.errors += errors;
        if (status != cli::kExitDone) {
          ++t.failed;
          ++t.reasons[ReasonKind(reason)];
        } else if (exact) {
          ++t.exact;
        } else {
          ++t.wrong;
          t.wrong_seeds.push_back(seed);
        }
      }
      std::fclose(in);
    }
    for (const pid_t pid : workers) ::waitpid(pid, nullptr, 0);
    wrong_total += t.wrong;
    std::printf("%8u %6d %7d %8d %14d %12.1f %12.1f\n", level.per_million, level.runs, t.exact,
                t.failed, t.wrong, static_cast<double>(t.extra) / level.runs,
                static_cast<double>(t.errors) / level.runs);
    for (const auto& [reason, count] : t.reasons)
      std::printf("    %5d x %s\n", count, reason.c_str());
    for (const int seed : t.wrong_seeds) std::printf("    WRONG: seed %d\n", seed);
    std::fflush(stdout);
  }
  std::printf("wrong dumps that exited 0: %d\n", wrong_total);
  return wrong_total == 0 ? 0 : 1;
}
