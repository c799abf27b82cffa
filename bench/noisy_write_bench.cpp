// Whole 2 MB writes over a noisy cable, as users run them: zelvok-jtag-cli --simulate --size 2M
// connect erase write IMAGE, the read-back included, each run on a fresh simulated board with a
// random image of its own and its own seed.
//
//   zelvok-noisy-write-bench [--jobs N] [--runs-scale F]   default 6 jobs, the full counts
//   zelvok-noisy-write-bench --image SEED PATH              writes the image of run SEED, for
//                                                           zelvok-jtag-cli --sim-...-errors R,SEED
//
// TDO bit errors at 1 and 3 per million sampled bits (100 runs each) and 10 (30 runs): how many
// runs exit 0 with the flash holding the image, how many fail with a reason (which), and how many
// exit 0 with flash that differs from the image, which must be none; at 1 and 3 per million at
// least 95 % must succeed. TDI bit errors at 0.01 and 0.03 per million shifted bits (100 runs)
// and 0.1 (30): the same counts, of which only the wrong exits 0 are judged (none allowed).
// Then the port accesses of a clean proved write of the same kind against the figure before
// the write's retries, which it may exceed by 1 % at most.
//
// The runs are spread over N worker processes (fork): each board and each run is independent.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/quiet_run.h"
#include "cli/cli_options.h"
#include "cli/run_commands.h"
#include "cli/sim_setup.h"
#include "sim/simulated_pc.h"

namespace {

constexpr std::uint32_t kBytes = 0x200000;  // the 2 MB window
constexpr int kDefaultJobs = 6;
constexpr double kSuccessNeeded = 0.95;  // at the TDO levels that are judged
// Port accesses of the clean proved write below (connect erase write of zelvok-link-bench's
// image, read-back included) before writes were sent again after a lost acknowledge (main at
// 9139ffc).
constexpr double kCleanAccessesBefore = 174575602.0;
constexpr double kCleanGrowthLimit = 1.01;
constexpr std::size_t kSeedsShown = 4;  // per reason

enum class Line : std::uint8_t { kTdo, kTdi };

struct Level {
  Line line;
  const char* rate;  // as the option takes it
  int runs;
  bool judged;  // its success rate must reach kSuccessNeeded
};

constexpr Level kLevels[] = {
    {Line::kTdo, "1", 100, true},     {Line::kTdo, "3", 100, true},
    {Line::kTdo, "10", 30, false},    {Line::kTdi, "0.01", 100, false},
    {Line::kTdi, "0.03", 100, false}, {Line::kTdi, "0.1", 30, false},
};

// A random image for a seed (SplitMix64), with no piece of 0xFF: every piece is sent.
std::vector<std::uint8_t> ImageFor(std::uint64_t seed) {
  std::vector<std::uint8_t> image(kBytes);
  std::uint64_t state = seed * 0x2545F4914F6CDD1DULL + 7;
  for (std::size_t i = 0; i < image.size(); i += 8) {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    for (int b = 0; b < 8; ++b) image[i + b] = static_cast<std::uint8_t>(z >> (8 * b));
  }
  return image;
}

struct RunResult {
  int status = 0;
  bool flash_is_image = false;
  std::uint64_t accesses = 0;
  std::uint64_t errors = 0;  // bit errors the board made
  std::string reason;        // the last line on stderr
};

RunResult RunOnce(const std::string& image_path, const std::vector<std::uint8_t>& image,
                  const std::vector<std::string>& noise) {
  std::vector<std::string> args = {"--simulate", "--size", "2M"};
  args.insert(args.end(), noise.begin(), noise.end());
  args.insert(args.end(), {"connect", "erase", "write", image_path});
  const cli::ParsedLine line = cli::ParseCommandLine(args);
  if (line.kind != cli::ParsedLine::Kind::kRun) {
    std::fprintf(stderr, "zelvok-noisy-write-bench: %s\n", line.error.c_str());
    std::exit(cli::kExitUsage);
  }
  sim::SimulatedPc pc;
  const bench::QuietRun quiet = bench::RunQuietly(line, pc);
  RunResult run;
  run.status = quiet.status;
  run.reason = quiet.reason;
  const sim::BoardCounters counters = pc.boards.lpt1.Counters();
  run.accesses = counters.data_writes + counters.status_reads;
  run.errors = counters.tdo_errors + counters.tdi_errors;
  run.flash_is_image = pc.boards.lpt1.Flash() == image;
  return run;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  return static_cast<bool>(out);
}

// What a failed run's reason is about, without its addresses.
std::string Kind(const std::string& reason) {
  static const char* const kKinds[] = {
      "staging the piece",
      "writing the trap's mailbox",
      "was not acknowledged, and its status word",
      "did not confirm the erase",
      "did not confirm the piece",
      "the chip looks smaller",
      "the flash still reads FF",
      "read-back differs",
      "the link is noisy",
      "the block read at",
      "no CPU answers",
      "Trap_Wptr",
      "setting the trap pointers",
      "the trap handler did not start",
      "JTiptr could not be read",
      "loading the trap image",
      "clearing target RAM",
      "did not confirm the halt",
      "does not answer on the debug link",
  };
  constexpr const char* kPrefix = "zelvok-jtag-cli: ";
  std::string command = reason.rfind(kPrefix, 0) == 0 ? reason.substr(std::strlen(kPrefix)) : "";
  command = command.substr(0, command.find(':'));
  for (const char* kind : kKinds)
    if (reason.find(kind) != std::string::npos) return command + ": " + kind;
  return reason;
}

// One result line through the pipe: level, run, status, flash equal, errors, reason.
void Report(std::FILE* to, std::size_t level, int run, const RunResult& r) {
  std::fprintf(to, "%zu %d %d %d %llu %s\n", level, run, r.status, r.flash_is_image ? 1 : 0,
               static_cast<unsigned long long>(r.errors), r.reason.c_str());
  std::fflush(to);
}

struct Tally {
  int exact = 0;
  int failed = 0;
  int wrong = 0;
  std::uint64_t errors = 0;
  std::map<std::string, std::vector<int>> reasons;  // the seeds of each
  std::vector<int> wrong_seeds;
};

// The seeds of a level: its runs, numbered from 1 on; every level has its own.
std::uint64_t Seed(std::size_t level, int run) {
  return level * 1000 + static_cast<std::uint64_t>(run) + 1;
}

void Worker(int job, int jobs, double scale, std::FILE* to) {
  const std::string path = "/tmp/zelvok-noisy-write-bench-" + std::to_string(::getpid()) + ".bin";
  int index = 0;
  for (std::size_t level = 0; level < std::size(kLevels); ++level) {
    const Level& l = kLevels[level];
    const int runs = static_cast<int>(l.runs * scale + 0.5);
    for (int run = 0; run < runs; ++run, ++index) {
      if (index % jobs != job) continue;
      const std::uint64_t seed = Seed(level, run);
      const std::vector<std::uint8_t> image = ImageFor(seed);
      if (!WriteFile(path, image)) std::exit(1);
      const std::string option = l.line == Line::kTdo ? "--sim-tdo-errors" : "--sim-tdi-errors";
      Report(to, level, run,
             RunOnce(path, image, {option, std::string(l.rate) + "," + std::to_string(seed)}));
    }
  }
  std::remove(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--image") == 0)
    return WriteFile(argv[3], ImageFor(std::strtoull(argv[2], nullptr, 10))) ? 0 : 1;
  int jobs = kDefaultJobs;
  double scale = 1.0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--jobs") == 0) jobs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--runs-scale") == 0) scale = std::atof(argv[i + 1]);
  }
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return 1;
  std::vector<pid_t> children;
  for (int job = 0; job < jobs; ++job) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_ends[0]);
      std::FILE* to = ::fdopen(pipe_ends[1], "w");
      Worker(job, jobs, scale, to);
      std::fclose(to);
      std::_Exit(0);
    }
    children.push_back(pid);
  }
  ::close(pipe_ends[1]);
  std::vector<Tally> tallies(std::size(kLevels));
  std::FILE* from = ::fdopen(pipe_ends[0], "r");
  char text[4096];
  while (std::fgets(text, sizeof text, from) != nullptr) {
    std::size_t level = 0;
    int run = 0, status = 0, equal = 0, used = 0;
    unsigned long long errors = 0;
    if (std::sscanf(text, "%zu %d %d %d %llu %n", &level, &run, &status, &equal, &errors, &used) <
            5 ||
        level >= tallies.size())
      continue;
    std::string reason(text + used);
    if (!reason.empty() && reason.back() == '\n') reason.pop_back();
    Tally& t = tallies[level];
    t.errors += errors;
    if (status == cli::kExitDone && equal) {
      ++t.exact;
    } else if (status == cli::kExitDone) {
      ++t.wrong;
      t.wrong_seeds.push_back(static_cast<int>(Seed(level, run)));
    } else {
      ++t.failed;
      t.reasons[Kind(reason)].push_back(static_cast<int>(Seed(level, run)));
    }
  }
  std::fclose(from);
  bool all_exited = true;
  for (const pid_t pid : children) {
    int child_status = 0;
    ::waitpid(pid, &child_status, 0);
    all_exited = all_exited && WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0;
  }

  bool met = all_exited;
  std::printf(
      "--- zelvok-jtag-cli --simulate --size 2M --sim-tdo/tdi-errors RATE,SEED connect "
      "erase write IMAGE (random, read back)\n");
  std::printf("%-5s %-8s %5s %6s %7s %13s %11s\n", "line", "per 1e6", "runs", "exact", "failed",
              "WRONG exit 0", "errors/run");
  for (std::size_t level = 0; level < tallies.size(); ++level) {
    const Level& l = kLevels[level];
    const Tally& t = tallies[level];
    const int runs = t.exact + t.failed + t.wrong;
    const double success = runs > 0 ? static_cast<double>(t.exact) / runs : 0.0;
    const bool level_met = t.wrong == 0 && (!l.judged || success >= kSuccessNeeded);
    met = met && level_met;
    std::printf("%-5s %-8s %5d %6d %7d %13d %11.1f  %s\n", l.line == Line::kTdo ? "TDO" : "TDI",
                l.rate, runs, t.exact, t.failed, t.wrong,
                runs > 0 ? static_cast<double>(t.errors) / runs : 0.0,
                level_met ? "" : (t.wrong > 0 ? "WRONG EXIT 0" : "below 95 %"));
    for (const auto& [kind, seeds] : t.reasons) {
      std::string some;  // the first seeds, to run one again by hand
      for (std::size_t k = 0; k < seeds.size() && k < kSeedsShown; ++k)
        some += (k > 0 ? "," : "") + std::to_string(seeds[k]);
      std::printf("%34s %3zu  %s (seed %s%s)\n", "", seeds.size(), kind.c_str(), some.c_str(),
                  seeds.size() > kSeedsShown ? ",..." : "");
    }
    for (const int seed : t.wrong_seeds)
      std::printf("%34s seed %d exited 0 with other flash\n", "", seed);
  }

  const std::string path = "/tmp/zelvok-noisy-write-bench-clean.bin";
  // The image of the accesses figure before: link_bench's, from its own generator.
  std::vector<std::uint8_t> lcg(kBytes);
  std::uint64_t state = 0x5EED;
  for (std::uint8_t& b : lcg) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;  // Knuth's LCG
    b = static_cast<std::uint8_t>(state >> 56);
  }
  if (!WriteFile(path, lcg)) return 1;
  const RunResult clean = RunOnce(path, lcg, {});
  std::remove(path.c_str());
  const double growth = static_cast<double>(clean.accesses) / kCleanAccessesBefore;
  const bool clean_met =
      clean.status == cli::kExitDone && clean.flash_is_image && growth <= kCleanGrowthLimit;
  met = met && clean_met;
  std::printf(
      "\n--- clean proved write (zelvok-link-bench's image): %llu port accesses, %.0f "
      "before: %+.3f %% (limit +%.0f %%: %s), exit %d\n",
      static_cast<unsigned long long>(clean.accesses), kCleanAccessesBefore, (growth - 1.0) * 100.0,
      (kCleanGrowthLimit - 1.0) * 100.0, clean_met ? "met" : "MISSED", clean.status);
  return met ? 0 : 1;
}
