// A flash write on the simulated board through the command-line front end's own code, with the
// figures a write is judged by: wall time, port accesses per flash byte split by what the
// protocol spends them on (staging, mailbox, status polls), and the host's own cost per port
// access against what a real parallel port takes for one.
//
//   zelvok-write-bench [1M|2M]   default 2M: --simulate --size 2M connect erase, then write
//
// Three runs of the same write without its read-back, each on a freshly connected and erased
// board: one timed, one that records every TDO sample the host reads, and one that replays
// those samples to the host without any board behind the port. The host takes exactly the same
// path in the replay, so its time is the host's own cost.
//
// Then the command line's write as users run it, read-back included, for a random image and
// for one whose every other piece is all 0xFF, with and without leaving those pieces out: port
// accesses and time of the write and of its read-back.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/quick_ticks.h"
#include "board/trap_interface.h"
#include "cli/cli_options.h"
#include "cli/run_commands.h"
#include "cli/sim_setup.h"
#include "jtag/cable.h"
#include "sim/sim_port_driver.h"
#include "sim/simulated_pc.h"

namespace {

constexpr const char* kImagePath = "/tmp/zelvok-write-bench.bin";  // removed afterwards
constexpr std::size_t kChunk = 65536;
constexpr double kRealPortAccessSeconds = 1e-6;  // one in/out on an ISA-speed parallel port
constexpr double kPercent = 100.0;
constexpr double kKib = 1024.0;
constexpr std::uint32_t kWptr = board::TrapStartWptr(1000);  // past the stand-in image

// The board's port, with every TDO sample the host reads written down.
class RecordingDriver final : public port::PortDriver {
 public:
  RecordingDriver(sim::Board& board, std::vector<bool>& tdo)
      : inner_(board, port::kLpt1Base), tdo_(tdo) {}
  bool Open(std::uint16_t first, std::uint16_t second, std::string& why) override {
    return inner_.Open(first, second, why);
  }
  bool Close() override { return true; }
  void Out(std::uint16_t port, std::uint8_t value) override { inner_.Out(port, value); }
  std::uint8_t In(std::uint16_t port) override {
    const std::uint8_t status = inner_.In(port);
    tdo_.push_back((status & jtag::kTdoBit) != 0);
    return status;
  }

 private:
  sim::SimPortDriver inner_;
  std::vector<bool>& tdo_;
};

// No board: answers the host's reads from a recording, and drops its writes.
class ReplayDriver final : public port::PortDriver {
 public:
  explicit ReplayDriver(const std::vector<bool>& tdo) : tdo_(tdo) {}
  bool Open(std::uint16_t first, std::uint16_t, std::string& why) override {
    why = "replay only on LPT1";
    return first == port::kLpt1Base;
  }
  bool Close() override { return true; }
  void Out(std::uint16_t, std::uint8_t) override {}
  std::uint8_t In(std::uint16_t) override {
    const bool tdo = next_ < tdo_.size() && tdo_[next_];
    ++next_;
    return tdo ? jtag::kTdoBit : 0;
  }

 private:
  const std::vector<bool>& tdo_;
  std::size_t next_ = 0;
};

template <typename Driver, typename... Args>
port::LptPort::DriverFactory Only(Args&... args) {
  return [&args...] {
    std::vector<std::unique_ptr<port::PortDriver>> drivers;
    drivers.push_back(std::make_unique<Driver>(args...));
    return drivers;
  };
}

cli::CliOptions Parse(const std::vector<std::string>& args) {
  const cli::ParsedLine line = cli::ParseCommandLine(args);
  if (line.kind != cli::ParsedLine::Kind::kRun) {
    std::fprintf(stderr, "zelvok-write-bench: %s\n", line.error.c_str());
    std::exit(cli::kExitUsage);
  }
  return line.options;
}

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
  int status = 0;
  double wall = 0;
  double cpu = 0;
};

template <typename Body>
Timing Timed(Body body) {
  Timing timing;
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  timing.status = body();
  timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timing.cpu = CpuSeconds() - cpu;
  return timing;
}

// A board with the stand-in trap running and its flash erased, as `connect erase` leave it.
struct PreparedBoard {
  explicit PreparedBoard(const std::string& size) {
    status = Run({"--simulate", "--size", size, "connect"});
    connect_accesses = Accesses();
    if (status == cli::kExitDone) status = Run({"--simulate", "--size", size, "erase"});
    boards.lpt1.ClearRecords();
  }
  int Run(const std::vector<std::string>& args) {
    const cli::CliOptions options = Parse(args);
    cli::ConfigureSimBoards(options.sim, boards);
    std::FILE* quiet = std::fopen("/dev/null", "w");
    cli::CliUserInterface ui(options, quiet, stderr, false);
    bench::QuickTicks ticks;
    const int result =
        cli::RunCommands(options, pc.Drivers(), ticks, ui, cli::SimulatedTrapImage(options));
    std::fclose(quiet);
    return result;
  }
  std::uint64_t Accesses() const {
    const sim::BoardCounters c = boards.lpt1.Counters();
    return c.data_writes + c.status_reads;
  }

  sim::SimulatedPc pc;
  sim::SimBoards& boards = pc.boards;
  int status = 0;
  std::uint64_t connect_accesses = 0;  // start-up, connect and shut-down of the first run
};

int RunWrite(const cli::CliOptions& options, port::LptPort::DriverFactory drivers) {
  std::FILE* quiet = std::fopen("/dev/null", "w");
  cli::CliUserInterface ui(options, quiet, stderr, false);
  bench::QuickTicks ticks;
  const int status = cli::RunCommands(options, std::move(drivers), ticks, ui);
  std::fclose(quiet);
  return status;
}

// Port accesses of memory commands on a quiet link of a board of its own, after the debug
// register was entered. Data-independent commands only: how many setup writes a block write
// needs depends on the bits of its data.
class CommandCosts {
 public:
  CommandCosts() : state_(sim::MakeSimDriverFactory(boards_), ticks_) {
    // The command line's link, as the write runs on it: after a clean command, a short drain.
    state_.link.Mode = debuglink::LinkMode::kChecked;
    state_.lpt.OpenPortAccess(port::kLpt1Base, port::kLpt1Base + port::kSecondBlockOffset);
    state_.lpt.PortReady = true;
    init_ = Cost([this] { state_.tap.JtagInit(quiet_); });
    state_.link.PeekWord(kWptr, scratch_);
  }
  std::uint64_t JtagInit() const { return init_; }
  std::uint64_t WordWrite(std::uint32_t address, std::uint32_t value) {
    return Cost([&] { state_.link.PokeWord(address, value); });
  }
  std::uint64_t WordRead() {
    if (read_ == 0) read_ = Cost([this] { state_.link.PeekWord(kWptr, scratch_); });
    return read_;
  }

 private:
  template <typename Command>
  std::uint64_t Cost(Command command) {
    const auto before = boards_.lpt1.Counters();
    command();
    const auto after = boards_.lpt1.Counters();
    return (after.data_writes - before.data_writes) + (after.status_reads - before.status_reads);
  }

  struct : jtag::LogSink {
    void AppendLog(const std::string&) override {}
  } quiet_;
  sim::SimBoards boards_;
  bench::QuickTicks ticks_;
  program::ProgramState state_;
  std::uint64_t init_ = 0;
  std::uint64_t read_ = 0;
  std::uint32_t scratch_ = 0;
};

// The bench image: bytes that vary, and with `half_erased` every other 4096-byte piece all
// 0xFF, as firmware images with long erased runs have them.
bool WriteImage(std::uint32_t bytes, bool half_erased) {
  std::FILE* image = std::fopen(kImagePath, "wb");
  if (image == nullptr) return false;
  std::vector<std::uint8_t> chunk(kChunk);
  for (std::uint32_t done = 0; done < bytes; done += kChunk) {
    for (std::size_t i = 0; i < kChunk; ++i) {
      const std::uint32_t at = done + static_cast<std::uint32_t>(i);
      const bool erased = half_erased && (at / board::kTrapBufferSize) % 2 == 1;
      chunk[i] = erased ? 0xFF : static_cast<std::uint8_t>(at * 37 + (at >> 12));
    }
    std::fwrite(chunk.data(), 1, chunk.size(), image);
  }
  return std::fclose(image) == 0;
}

struct SkipRun {
  int status = 0;
  std::size_t sent = 0;  // pieces the trap programmed
  std::uint64_t write_accesses = 0;
  double write_seconds = 0;
  std::uint64_t read_back_accesses = 0;
  double read_back_seconds = 0;
};

// `write IMAGE` as the command line runs it, measured in its two halves: the write itself, and
// the read-back that the command line adds (the same as a verify of the file).
SkipRun RunWithReadBack(const std::string& size, bool skip) {
  std::vector<std::string> args = {"--simulate", "--size", size, "--no-verify"};
  if (!skip) args.push_back("--no-skip");
  args.insert(args.end(), {"write", kImagePath});
  PreparedBoard board(size);
  SkipRun run;
  std::uint64_t before = board.Accesses();
  const Timing written =
      Timed([&] { return RunWrite(Parse(args), sim::MakeSimDriverFactory(board.boards)); });
  run.write_accesses = board.Accesses() - before;
  run.write_seconds = written.wall;
  run.sent = board.boards.lpt1.TrapCommands().size();
  before = board.Accesses();
  const Timing read_back = Timed([&] {
    return RunWrite(Parse({"--simulate", "--size", size, "verify", kImagePath}),
                    sim::MakeSimDriverFactory(board.boards));
  });
  run.read_back_accesses = board.Accesses() - before;
  run.read_back_seconds = read_back.wall;
  run.status = written.status != cli::kExitDone ? written.status : read_back.status;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string size = argc > 1 ? argv[1] : "2M";
  const std::uint32_t bytes = size == "1M" ? 0x100000 : 0x200000;
  if (!WriteImage(bytes, false)) return 1;
  const cli::CliOptions write =
      Parse({"--simulate", "--size", size, "--no-verify", "write", kImagePath});

  PreparedBoard timed_board(size);
  const std::uint64_t accesses_before = timed_board.Accesses();
  const Timing timed =
      Timed([&] { return RunWrite(write, sim::MakeSimDriverFactory(timed_board.boards)); });
  const std::uint64_t accesses = timed_board.Accesses() - accesses_before;

  PreparedBoard recorded_board(size);
  std::vector<bool> tdo;
  const int recorded = RunWrite(write, Only<RecordingDriver>(recorded_board.boards.lpt1, tdo));
  const Timing host = Timed([&] { return RunWrite(write, Only<ReplayDriver>(tdo)); });

  // What the protocol spent the accesses on, from the commands the board decoded: mailbox
  // words and status polls measured one by one, with the very values the write sent; the
  // command's own start (JtagInit, the CPU check, the Trap_Wptr read); staging the rest.
  CommandCosts costs;
  std::uint64_t mailbox = 0, polls = 0;
  std::size_t staging_blocks = 0, status_reads = 0;
  const std::uint32_t buffer = kWptr + board::TrapMailbox::Buffer;
  for (const sim::DecodedCommand& c : timed_board.boards.lpt1.Commands()) {
    if (c.kind == sim::CommandKind::kBlockWrite && c.address >= buffer &&
        c.address < buffer + board::kTrapBufferSize) {
      ++staging_blocks;
    } else if (c.kind == sim::CommandKind::kBlockRead && c.address == kWptr) {
      polls += costs.WordRead();
      ++status_reads;
    }
  }
  for (const sim::TrapCommandRecord& t : timed_board.boards.lpt1.TrapCommands()) {
    using Box = board::TrapMailbox;
    mailbox += costs.WordWrite(kWptr + Box::Dest, t.dest) +
               costs.WordWrite(kWptr + Box::Source, t.source) +
               costs.WordWrite(kWptr + Box::Length, t.length) +
               costs.WordWrite(kWptr + Box::Base, t.base) +
               costs.WordWrite(kWptr + Box::Command, t.command);
  }
  const std::size_t mailbox_words = 5 * timed_board.boards.lpt1.TrapCommands().size();
  const std::uint64_t start = costs.JtagInit() + 2 * costs.WordRead();
  const std::uint64_t staging = accesses - mailbox - polls - start;
  const double per_byte = 1.0 / bytes;
  const double host_per_access = host.cpu / static_cast<double>(accesses);

  std::printf("--- write of %u bytes on the simulated board (%s window), exit %d / %d / %d\n",
              bytes, size.c_str(), timed_board.status, timed.status, recorded);
  std::printf("wall time            %8.3f s  = %.0f KiB/s (JtagInit waits left out)\n", timed.wall,
              bytes / kKib / timed.wall);
  std::printf("host and board CPU   %8.3f s\n", timed.cpu);
  std::printf("host alone (replay)  %8.3f s  (exit %d)\n", host.cpu, host.status);
  std::printf("port accesses        %8.3f per byte, %llu in all\n",
              static_cast<double>(accesses) * per_byte, static_cast<unsigned long long>(accesses));
  std::printf("  staging            %8.3f per byte  (%zu block writes; the rest of the total)\n",
              static_cast<double>(staging) * per_byte, staging_blocks);
  std::printf("  mailbox            %8.3f per byte  (%zu word writes)\n", mailbox * per_byte,
              mailbox_words);
  std::printf("  status polls       %8.3f per byte  (%zu word reads)\n", polls * per_byte,
              status_reads);
  std::printf("  the command's start%8.3f per byte  (JtagInit, CPU check, Trap_Wptr read)\n",
              static_cast<double>(start) * per_byte);
  std::printf("connect before it    %8llu port accesses (with start-up and shut-down)\n",
              static_cast<unsigned long long>(timed_board.connect_accesses));
  std::printf("at real-port speed   %8.1f s  (%.0f ns per access)\n",
              static_cast<double>(accesses) * kRealPortAccessSeconds, kRealPortAccessSeconds * 1e9);
  std::printf("host cost per access %8.2f ns  = %.2f %% of a real port access\n",
              host_per_access * 1e9, host_per_access / kRealPortAccessSeconds * kPercent);

  std::printf("\n--- the command line's write, read-back included (%s window)\n", size.c_str());
  std::printf("%-12s %-8s %7s %12s %8s %12s %8s %9s\n", "image", "pieces", "sent", "write acc.",
              "write s", "read-back", "rb s", "rb share");
  int status = timed.status;
  for (const bool half_erased : {false, true}) {
    WriteImage(bytes, half_erased);
    for (const bool skip : {true, false}) {
      const SkipRun run = RunWithReadBack(size, skip);
      if (run.status != cli::kExitDone) status = run.status;
      const std::uint64_t all = run.write_accesses + run.read_back_accesses;
      std::printf(
          "%-12s %-8s %4zu/%-3u %12llu %8.2f %12llu %8.2f %8.1f%%\n",
          half_erased ? "half 0xFF" : "random", skip ? "skipped" : "all sent", run.sent,
          bytes / board::kTrapBufferSize, static_cast<unsigned long long>(run.write_accesses),
          run.write_seconds, static_cast<unsigned long long>(run.read_back_accesses),
          run.read_back_seconds,
          kPercent * static_cast<double>(run.read_back_accesses) / static_cast<double>(all));
    }
  }
  std::remove(kImagePath);
  return status;
}
