// What one port access costs on each way of reaching the port, as far as this machine lets it
// be measured, and what that makes of a 2 MB read and write on a real port.
//
//   build/bin/port_access_bench
//
// Real accesses (skipped, with the reason, where the machine does not allow them): status
// register reads only, which change nothing on the port or the board behind it.
//   BM_ClaimedPortRead   the first way, as the program takes it: /dev/parport0 claimed, and
//                        inb where I/O permission is granted, a ppdev ioctl otherwise (the label
//                        says which)
//   BM_PpdevIoctlRead    the claim alone: one PPRSTATUS ioctl per access
//   BM_DirectIoRead      direct I/O without ppdev: ioperm and inb
// The host's own share, measurable anywhere:
//   BM_IoctlSyscall      an ioctl the kernel refuses at once (PPRSTATUS on /dev/null): the
//                        system call every ppdev access pays before ppdev and the port
//   BM_DirectDataPath    LptPort::PortOut down the claimed port's direct path, a no-op standing
//                        in for the outb
//   BM_HeldDriver        the same over a driver without a data path of its own, as every access
//                        went before: the direct path must cost no more
//
// items_per_second is accesses per second. s_2MB_read and s_2MB_write are the measured time per
// access times the accesses of a 2 MB read and of a 2 MB write of a random image: for the real
// accesses the projected time of the command, for the host's share the time it adds on top of
// the port's own (about 1 us per access on an ISA-speed port: 124.9 s and 173 s).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "port/linux/claimed_port_driver.h"
#include "port/linux/claimed_port_ppdev.h"
#include "port/linux/direct_io_driver.h"
#include "port/lpt_port.h"
#include "port/os_calls.h"

namespace {

// Port accesses of a 2 MB read, and of a 2 MB write of a random image (bench/read_bench.sh and
// bench/write_bench.sh count them on the simulated board).
constexpr double kReadAccesses = 124.9e6;
constexpr double kWriteAccesses = 173e6;
constexpr std::uint16_t kLpt1Status = port::kLpt1Base + port::kStatusOffset;
constexpr std::uint16_t kLpt1Second = port::kLpt1Base + port::kSecondBlockOffset;
constexpr const char* kQuickRefusal = "/dev/null";  // answers any ppdev ioctl with ENOTTY

// Time per access times the accesses of each command, in seconds.
void ReportProjections(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  const auto per_access_times =
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
  state.counters["s_2MB_read"] = benchmark::Counter(1.0 / kReadAccesses, per_access_times);
  state.counters["s_2MB_write"] = benchmark::Counter(1.0 / kWriteAccesses, per_access_times);
}

// Status register reads through `registers`, a way to LPT1 that opened for real.
void ReadStatusFrom(benchmark::State& state, port::PortRegisters& registers,
                    const std::string& label) {
  state.SetLabel(label);
  for (auto _ : state) benchmark::DoNotOptimize(registers.In(kLpt1Status));
  ReportProjections(state);
}

// The same through `driver` once it has opened LPT1.
void ReadStatusThrough(benchmark::State& state, port::PortDriver& driver) {
  std::string why;
  if (!driver.Open(port::kLpt1Base, kLpt1Second, why)) {
    state.SkipWithError(("not measured: " + why).c_str());
    return;
  }
  ReadStatusFrom(state, driver.Registers(), driver.Describe());
  driver.Close();
}

void BM_ClaimedPortRead(benchmark::State& state) {
  port::ClaimedPortDriver driver(port::SystemOsCalls());
  ReadStatusThrough(state, driver);
}
BENCHMARK(BM_ClaimedPortRead)->UseRealTime();

void BM_PpdevIoctlRead(benchmark::State& state) {
  port::PpdevClaim claim(port::SystemOsCalls());
  std::string why;
  if (!claim.Open(port::kLpt1Base, why)) {
    state.SkipWithError(("not measured: " + why).c_str());
    return;
  }
  ReadStatusFrom(state, claim, claim.Describe());
  claim.Close();
}
BENCHMARK(BM_PpdevIoctlRead)->UseRealTime();

void BM_DirectIoRead(benchmark::State& state) {
  port::DirectIoDriver driver(port::SystemOsCalls());
  ReadStatusThrough(state, driver);
}
BENCHMARK(BM_DirectIoRead)->UseRealTime();

void BM_IoctlSyscall(benchmark::State& state) {
  const int fd = ::open(kQuickRefusal, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("not measured: /dev/null cannot be opened");
    return;
  }
  unsigned char status = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(::ioctl(fd, PPRSTATUS, &status));
    benchmark::ClobberMemory();
  }
  ::close(fd);
  ReportProjections(state);
}
BENCHMARK(BM_IoctlSyscall)->UseRealTime();

// The calls of a machine that grants everything, with a data path that does nothing: the
// claimed port's direct path as the hot path reaches it, without the instruction.
class GrantingOsCalls final : public port::OsCalls {
 public:
  int OpenReadWrite(const std::string&, int& fd) override {
    fd = kSomeFd;
    return 0;
  }
  int LockExclusive(int) override { return 0; }
  int ClaimPort(int, std::chrono::milliseconds) override { return 0; }
  int ReleasePort(int) override { return 0; }
  int CloseFd(int) override { return 0; }
  int Exists(const std::string&) override { return 0; }
  int Ioperm(std::uint16_t, std::uint16_t, bool) override { return 0; }
  int Iopl(int) override { return 0; }
  int ReadTextFile(const std::string&, std::string& text) override {
    text = "888\t1912\n";  // LPT1 at 0x378
    return 0;
  }
  std::unique_ptr<port::PortRegisters> MakeDirectRegisters(std::uint16_t, std::uint16_t) override {
    return std::make_unique<NoOpRegisters>();
  }

 private:
  static constexpr int kSomeFd = 100;
  class NoOpRegisters final : public port::PortRegisters {
   public:
    void Out(std::uint16_t, std::uint8_t value) override { benchmark::DoNotOptimize(value); }
    std::uint8_t In(std::uint16_t) override { return 0; }
  };
};

class NoOpDriver final : public port::PortDriver {
 public:
  bool Open(std::uint16_t, std::uint16_t, std::string&) override { return true; }
  bool Close() override { return true; }
  void Out(std::uint16_t, std::uint8_t value) override { benchmark::DoNotOptimize(value); }
  std::uint8_t In(std::uint16_t) override { return 0; }
};

// Data register writes through the port layer, as JtagClock makes them.
void WriteThroughPortLayer(benchmark::State& state, port::LptPort& lpt) {
  if (!lpt.OpenPortAccess(port::kLpt1Base, kLpt1Second)) {
    state.SkipWithError("the stand-in port did not open");
    return;
  }
  std::uint8_t value = 0;
  for (auto _ : state) lpt.PortOut(port::kLpt1Base, ++value);
  ReportProjections(state);
}

void BM_DirectDataPath(benchmark::State& state) {
  GrantingOsCalls os;
  port::LptPort lpt([&os] {
    std::vector<std::unique_ptr<port::PortDriver>> drivers;
    drivers.push_back(std::make_unique<port::ClaimedPortDriver>(os));
    return drivers;
  });
  WriteThroughPortLayer(state, lpt);
}
BENCHMARK(BM_DirectDataPath);

void BM_HeldDriver(benchmark::State& state) {
  port::LptPort lpt([] {
    std::vector<std::unique_ptr<port::PortDriver>> drivers;
    drivers.push_back(std::make_unique<NoOpDriver>());
    return drivers;
  });
  WriteThroughPortLayer(state, lpt);
}
BENCHMARK(BM_HeldDriver);

}  // namespace

BENCHMARK_MAIN();
