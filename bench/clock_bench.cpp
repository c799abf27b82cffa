// Host cost of one JTAG clock: the port does nothing, so only the driver's own work counts.
#include <benchmark/benchmark.h>

#include <memory>

#include "jtag/jtag_tap.h"

namespace {

class NullDriver final : public port::PortDriver {
 public:
  bool Open(std::uint16_t, std::uint16_t, std::string&) override { return true; }
  bool Close() override { return true; }
  void Out(std::uint16_t, std::uint8_t value) override { benchmark::DoNotOptimize(value); }
  std::uint8_t In(std::uint16_t) override { return 0; }
};

class ZeroTicks final : public jtag::TickSource {
 public:
  std::uint32_t NowMs() override { return 0; }
  void SleepMs(std::uint32_t) override {}
};

struct Rig {
  Rig()
      : lpt([] {
          std::vector<std::unique_ptr<port::PortDriver>> drivers;
          drivers.push_back(std::make_unique<NullDriver>());
          return drivers;
        }),
        tap(lpt, ticks) {
    lpt.OpenPortAccess(port::kLpt1Base, port::kLpt1Base + port::kSecondBlockOffset);
    tap.HalfClockDelay = 1;  // as the program sets it
  }
  ZeroTicks ticks;
  port::LptPort lpt;
  jtag::JtagTap tap;
};

// TMS and TDI unchanged, no sample: the debug link's idle clocks (two writes).
void BM_SteadyLineClock(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) rig.tap.JtagClock(false, false, false);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SteadyLineClock);

// A start-wait clock: one status read and two writes.
void BM_SampledClock(benchmark::State& state) {
  Rig rig;
  bool tdo = false;
  for (auto _ : state) tdo ^= rig.tap.JtagClock(false, false, true);
  benchmark::DoNotOptimize(tdo);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampledClock);

// TDI toggling every clock, sampled: a data bit of a send (three writes and a read).
void BM_ChangingLineSampledClock(benchmark::State& state) {
  Rig rig;
  bool tdi = false, tdo = false;
  for (auto _ : state) {
    tdi = !tdi;
    tdo ^= rig.tap.JtagClock(false, tdi, true);
  }
  benchmark::DoNotOptimize(tdo);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChangingLineSampledClock);

// The same bits on the checked link: each falling edge already sets the next clock's TDI (two
// writes and a read).
void BM_ChangingLineSampledClockThen(benchmark::State& state) {
  Rig rig;
  bool tdi = false, tdo = false;
  for (auto _ : state) {
    tdi = !tdi;
    tdo ^= rig.tap.JtagClockThen(false, tdi, true, false, !tdi);
  }
  benchmark::DoNotOptimize(tdo);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChangingLineSampledClockThen);

}  // namespace

BENCHMARK_MAIN();
