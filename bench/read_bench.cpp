// A full flash read on the simulated board through the command-line front end's own code,
// with the figures a read is judged by: wall and CPU time, port accesses per flash byte
// against what the link protocol needs, peak memory.
//
//   zelvok-read-bench [CLI ARGUMENTS]   default: --simulate --size 2M read <temporary file>
//                                       (--offset and --length: the figures of that region)
//                                       (add --exact for the reference link)
//
// Two runs: one timed exactly as zelvok-jtag-cli runs, one through a port driver that audits
// every access (how many writes changed no line) and is not timed.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/region.h"
#include "cli/run_commands.h"
#include "cli/sim_setup.h"
#include "jtag/cable.h"
#include "link/debug_link.h"
#include "sim/sim_port_driver.h"

namespace {

// Clocks of one byte sent as the host frames it: with --exact an idle bit and the two leading
// 1s, eight data bits, the stop bit; the checked link sends its bytes back to back, without the
// idle bit.
constexpr double kExactSendClocks = 3 + 8 + 1;
constexpr double kCheckedSendClocks = 2 + 8 + 1;
// The least a received byte can cost: the start wait must see 0, 1, 1, then eight data bits.
// The first byte of a reply finds the 0 in the request's stop bit and needs only the two 1s;
// every later byte needs the stop bit of the one before as its 0.
constexpr double kFirstReceiveClocks = 2 + 8;
constexpr double kReceiveClocks = 3 + 8;
constexpr double kRequestBytes = 5;          // block-read command byte and four address bytes
constexpr double kReadsPerCheckedBlock = 2;  // the checked link keeps two copies that agree
constexpr double kKib = 1024.0;
constexpr const char* kDefaultFile = "/tmp/zelvok-read-bench.bin";  // removed afterwards

// The whole JtagInit: TRST low, TRST high, after the TAP reset; each slept.
constexpr double kJtagInitWaitSeconds = 3 * 0.100;

// Counts what reaches the port: every write that did not change the data register's value is
// one the protocol did not need.
struct AccessAudit {
  std::uint64_t writes = 0;
  std::uint64_t reads = 0;
  std::uint64_t unchanged_writes = 0;
  std::uint64_t setup_writes = 0;  // TCK stays low: TMS, TDI or TRST change before an edge
};

class AuditingDriver final : public port::PortDriver {
 public:
  AuditingDriver(std::unique_ptr<port::PortDriver> inner, AccessAudit& audit)
      : inner_(std::move(inner)), audit_(audit) {}
  bool Open(std::uint16_t first, std::uint16_t second, std::string& why) override {
    return inner_->Open(first, second, why);
  }
  bool Close() override { return inner_->Close(); }
  void Out(std::uint16_t port, std::uint8_t value) override {
    ++audit_.writes;
    if (value == last_) ++audit_.unchanged_writes;
    if (((value ^ last_) & jtag::kTckBit) == 0) ++audit_.setup_writes;
    last_ = value;
    inner_->Out(port, value);
  }
  std::uint8_t In(std::uint16_t port) override {
    ++audit_.reads;
    return inner_->In(port);
  }

 private:
  std::unique_ptr<port::PortDriver> inner_;
  AccessAudit& audit_;
  std::uint8_t last_ = 0;  // the data register as the board powers up: every line low
};

port::LptPort::DriverFactory AuditedFactory(sim::SimBoards& boards, AccessAudit& audit) {
  return [&boards, &audit] {
    std::vector<std::unique_ptr<port::PortDriver>> drivers;
    drivers.push_back(std::make_unique<AuditingDriver>(
        std::make_unique<sim::SimPortDriver>(boards.lpt1, port::kLpt1Base), audit));
    drivers.push_back(std::make_unique<AuditingDriver>(
        std::make_unique<sim::SimPortDriver>(boards.lpt2, port::kLpt2Base), audit));
    return drivers;
  };
}

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long PeakKib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // kilobytes on Linux
}

struct Run {
  int status = 0;
  double wall = 0;
  double cpu = 0;
  sim::BoardCounters counters;
  std::size_t block_reads = 0;
};

Run RunOnce(const cli::CliOptions& options, AccessAudit* audit, std::FILE* log) {
  sim::SimBoards boards;
  cli::ConfigureSimBoards(options.sim, boards);
  cli::CliUserInterface ui(options, log, stderr, false);
  jtag::SteadyTickSource ticks;
  Run run;
  const double cpu_start = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  run.status = cli::RunCommands(
      options, audit ? AuditedFactory(boards, *audit) : sim::MakeSimDriverFactory(boards), ticks,
      ui);
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu = CpuSeconds() - cpu_start;
  run.counters = boards.lpt1.Counters();
  for (const sim::DecodedCommand& command : boards.lpt1.Commands())
    run.block_reads += command.kind == sim::CommandKind::kBlockRead ? 1 : 0;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string default_file;
  if (args.empty()) {
    default_file = kDefaultFile;
    args = {"--simulate", "--size", "2M", "read", default_file};
  }
  const cli::ParsedLine line = cli::ParseCommandLine(args);
  if (line.kind != cli::ParsedLine::Kind::kRun || !line.options.simulate) {
    std::fprintf(
        stderr, "zelvok-read-bench: %s\n",
        line.kind == cli::ParsedLine::Kind::kRun ? "needs --simulate" : line.error.c_str());
    return cli::kExitUsage;
  }
  const cli::CliOptions& options = line.options;
  // The window of --size, or the part of it that --offset and --length name.
  const double flash_bytes = cli::RegionOf(options).FlashSize;
  const double bytes = flash_bytes * static_cast<double>(options.commands.size());

  std::printf("--- timed run, as zelvok-jtag-cli runs; log:\n");
  std::fflush(stdout);
  const Run timed = RunOnce(options, nullptr, stdout);
  AccessAudit audit;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  const Run audited = RunOnce(options, &audit, quiet ? quiet : stdout);
  if (quiet) std::fclose(quiet);
  const long peak = PeakKib();
  if (!default_file.empty()) std::remove(default_file.c_str());

  const sim::BoardCounters& c = timed.counters;
  const double block = options.sim.block_size;
  const double blocks = bytes / block;
  // Per block read: the drain that must end on a time-out (its first clock takes the stop bit
  // of the block before), the request, the length byte and the data. --exact reads each block
  // once after the full drain; the checked link reads it twice, each after the short drain.
  const double send_clocks = options.exact ? kExactSendClocks : kCheckedSendClocks;
  const double one_read =
      kRequestBytes * send_clocks + kFirstReceiveClocks + block * kReceiveClocks;
  const double floor_per_block =
      options.exact ? debuglink::kDefaultReceiveWaitLimit + one_read
                    : kReadsPerCheckedBlock * (debuglink::kShortDrainWait + one_read);

  std::printf("--- figures (%.0f flash bytes, %zu block reads incl. CPU checks, exit %d)\n", bytes,
              timed.block_reads, timed.status);
  std::printf("wall time            %8.3f s  (of which %.3f s the JtagInit waits per command)\n",
              timed.wall, kJtagInitWaitSeconds * static_cast<double>(options.commands.size()));
  std::printf(
      "transfer wall time   %8.3f s  = %.0f KiB/s\n",
      timed.wall - kJtagInitWaitSeconds * static_cast<double>(options.commands.size()),
      bytes / kKib /
          (timed.wall - kJtagInitWaitSeconds * static_cast<double>(options.commands.size())));
  std::printf("host CPU time        %8.3f s  (the JtagInit waits sleep)\n", timed.cpu);
  std::printf("peak memory (RSS)    %8ld KiB  (goal < 2 x FlashSize + 16 MiB = %.0f KiB)\n", peak,
              (2 * flash_bytes + 16 * kKib * kKib) / kKib);
  std::printf("clocks per byte      %8.3f     (protocol floor %.3f: %.0f per %0.f-byte block)\n",
              c.clocks / bytes, floor_per_block / block, floor_per_block, block);
  std::printf("port writes per byte %8.3f     (%.3f per clock)\n", c.data_writes / bytes,
              static_cast<double>(c.data_writes) / static_cast<double>(c.clocks));
  std::printf("port reads per byte  %8.3f     (%.3f per clock)\n", c.status_reads / bytes,
              static_cast<double>(c.status_reads) / static_cast<double>(c.clocks));
  std::printf("clocks per block     %8.1f\n", c.clocks / blocks);
  std::printf("--- audit run (not timed): every access through a counting driver\n");
  // JtagInit re-sends its first byte whatever the port holds: at power-up that is one write
  // that changes nothing, once per process.
  std::printf("writes %llu, reads %llu, writes that changed no line %llu, setup writes %llu\n",
              static_cast<unsigned long long>(audit.writes),
              static_cast<unsigned long long>(audit.reads),
              static_cast<unsigned long long>(audit.unchanged_writes),
              static_cast<unsigned long long>(audit.setup_writes));
  // Each clock needs its rising and its falling edge; a setup write is needed only where a line
  // other than TCK changes before the next edge.
  std::printf("writes - (2 per clock + setup writes) = %lld\n",
              static_cast<long long>(audit.writes) -
                  static_cast<long long>(2 * audited.counters.clocks + audit.setup_writes));
  std::printf("same traffic as the timed run: %s\n",
              audited.counters.data_writes == c.data_writes &&
                      audited.counters.status_reads == c.status_reads &&
                      audited.counters.clocks == c.clocks
                  ? "yes"
                  : "NO");
  return timed.status;
}
