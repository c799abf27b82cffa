// A port trace too long to keep (a 2 MB read is over a hundred million accesses) kept as a
// count and a hash: two runs with the same count and hash made the same accesses, in the same
// order, with the same values, and read the same bytes back.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "port/lpt_port.h"
#include "sim/sim_port_driver.h"

namespace testing_support {

struct TraceHash {
  static constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ULL;  // FNV-1a, 64 bits
  static constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;

  std::uint64_t accesses = 0;
  std::uint64_t hash = kFnvOffset;

  // One access: whether it writes, the register and the byte written or read.
  void Add(bool is_write, std::uint16_t port, std::uint8_t value) {
    ++accesses;
    const std::uint32_t word = (is_write ? 1U << 24 : 0U) | std::uint32_t{port} << 8 | value;
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (word >> shift) & 0xFFU;
      hash *= kFnvPrime;
    }
  }
  bool operator==(const TraceHash&) const = default;
};

// A simulated board's port that adds every access to a trace hash.
class HashingDriver final : public port::PortDriver {
 public:
  HashingDriver(sim::Board& board, std::uint16_t base, TraceHash& trace)
      : inner_(board, base), trace_(trace) {}
  bool Open(std::uint16_t first, std::uint16_t second, std::string& why) override {
    return inner_.Open(first, second, why);
  }
  bool Close() override { return inner_.Close(); }
  void Out(std::uint16_t port, std::uint8_t value) override {
    trace_.Add(true, port, value);
    inner_.Out(port, value);
  }
  std::uint8_t In(std::uint16_t port) override {
    const std::uint8_t value = inner_.In(port);
    trace_.Add(false, port, value);
    return value;
  }

 private:
  sim::SimPortDriver inner_;
  TraceHash& trace_;
};

// The simulated PC's two ports, LPT1's accesses hashed into `trace`.
inline port::LptPort::DriverFactory HashedSimDrivers(sim::SimBoards& boards, TraceHash& trace) {
  return [&boards, &trace] {
    std::vector<std::unique_ptr<port::PortDriver>> drivers;
    drivers.push_back(std::make_unique<HashingDriver>(boards.lpt1, port::kLpt1Base, trace));
    drivers.push_back(std::make_unique<sim::SimPortDriver>(boards.lpt2, port::kLpt2Base));
    return drivers;
  };
}

}  // namespace testing_support
