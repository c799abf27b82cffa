// The simulated boards behind the port layer: a port::PortDriver that plays the parallel port
// of one board, and the driver factory that puts a board on LPT1 and nothing on LPT2.
#pragma once

#include <cstdint>
#include <string>

#include "port/lpt_port.h"
#include "port/port_driver.h"
#include "sim/board.h"

namespace sim {

// One parallel port with a board's cable on it. The host writes only the data register (the
// port's base) and reads only the status register (base + 1); an access to any other register
// reaches no line of the cable: writes are dropped, reads give 0xFF, and both are counted.
class SimPortDriver final : public port::PortDriver {
 public:
  SimPortDriver(Board& board, std::uint16_t base) : board_(board), base_(base) {}

  // True for the base this driver was made for (`second` is not looked at); otherwise false
  // with a reason in `why`.
  bool Open(std::uint16_t first, std::uint16_t second, std::string& why) override;
  // Always true: there is nothing to give back.
  bool Close() override { return true; }
  // "simulated board on 0x378".
  std::string Describe() const override;

  void Out(std::uint16_t port, std::uint8_t value) override {
    if (port == base_) {
      board_.WriteData(value);
    } else {
      ++misdirected_;
    }
  }
  std::uint8_t In(std::uint16_t port) override {
    if (port == base_ + port::kStatusOffset) return board_.ReadStatus();
    ++misdirected_;
    return kUnwiredRegister;
  }

  // Nothing: the board lives in this process and dies with it, and the handler that asks
  // this may have interrupted the board in the middle of an edge.
  void DropLines(std::uint16_t /*data_register*/) override {}

  // Accesses to a register other than the data register (writes) or status register (reads).
  std::uint64_t MisdirectedAccesses() const { return misdirected_; }

 private:
  static constexpr std::uint8_t kUnwiredRegister = 0xFF;  // an open bus reads all ones

  Board& board_;
  std::uint16_t base_;
  std::uint64_t misdirected_ = 0;
};

// The PC's two ports: the board on LPT1, and LPT2 with no cable (TDO reads 0).
struct SimBoards {
  SimBoards() : SimBoards(BoardConfig{}) {}
  explicit SimBoards(const BoardConfig& lpt1_config) : lpt1(lpt1_config) {
    lpt2.SetTdoFault(TdoFault::kStuckLow);
  }
  Board lpt1;
  Board lpt2;
};

// A factory for port::LptPort whose drivers open LPT1 (0x378) on boards.lpt1 and LPT2
// (0x278) on boards.lpt2; any other base fails with a reason. `boards` must outlive the
// LptPort.
port::LptPort::DriverFactory MakeSimDriverFactory(SimBoards& boards);

}  // namespace sim
