// One 256-byte block read against the simulated board: how many clocks and port accesses it
// costs, and what a clock costs with host and board together.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "link/debug_link.h"
#include "sim/sim_port_driver.h"

namespace {

class ZeroTicks final : public jtag::TickSource {
 public:
  std::uint32_t NowMs() override { return 0; }
  void SleepMs(std::uint32_t) override {}
};

struct Rig {
  Rig() : lpt(sim::MakeSimDriverFactory(boards)), tap(lpt, ticks), link(tap) {
    lpt.OpenPortAccess(port::kLpt1Base, port::kLpt1Base + port::kSecondBlockOffset);
    tap.HalfClockDelay = 1;
    link.ReceiveWaitLimit = debuglink::kDefaultReceiveWaitLimit;
    tap.SetTrst(1);
    tap.TapReset();
  }
  sim::SimBoards boards;
  ZeroTicks ticks;
  port::LptPort lpt;
  jtag::JtagTap tap;
  debuglink::DebugLink link;
};

// Argument 0: the exact link; 1: the checked link (one read of each block, as --exact would
// make it, but its short drain and its clocks).
void BM_PeekBlock256(benchmark::State& state) {
  Rig rig;
  rig.link.Mode = state.range(0) == 0 ? debuglink::LinkMode::kExact : debuglink::LinkMode::kChecked;
  std::uint8_t buffer[debuglink::kMaxBlock];
  rig.link.PeekBlock(0x7FE00000, buffer);  // enters the debug register once
  const sim::BoardCounters before = rig.boards.lpt1.Counters();
  std::uint32_t address = 0x7FE00000;
  for (auto _ : state) {
    if (rig.link.PeekBlock(address, buffer) != debuglink::kMaxBlock) state.SkipWithError("read");
    address += debuglink::kMaxBlock;
    if (address == 0x80000000) address = 0x7FE00000;
  }
  const sim::BoardCounters after = rig.boards.lpt1.Counters();
  const double blocks = static_cast<double>(state.iterations());
  const double clocks = static_cast<double>(after.clocks - before.clocks);
  const double writes = static_cast<double>(after.data_writes - before.data_writes);
  const double reads = static_cast<double>(after.status_reads - before.status_reads);
  state.counters["clocks_per_block"] = clocks / blocks;
  state.counters["writes_per_byte"] = writes / (blocks * debuglink::kMaxBlock);
  state.counters["reads_per_byte"] = reads / (blocks * debuglink::kMaxBlock);
  state.counters["ns_per_clock"] =
      benchmark::Counter(clocks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(blocks) * debuglink::kMaxBlock);
}
BENCHMARK(BM_PeekBlock256)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
