// The host layers on the simulated boards, started as the program starts them, with the host's
// clock on the board's time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "program/program_state.h"
#include "program/shell.h"
#include "sim/simulated_pc.h"
#include "tests/support/built_trap.h"
#include "tests/support/fake_ui.h"

namespace testing_support {

struct SimRig {
  explicit SimRig(const sim::BoardConfig& config = {}) : pc(config), state(pc.Drivers(), ticks) {
    program::StartUp(state, ui);
  }
  // The project's trap handler, which the board's CPU runs once connect has loaded it.
  files::TrapImageSource TrapImage() { return BuiltTrapImage(); }
  sim::Board& board() { return boards.lpt1; }
  int BlockReads() const {
    int n = 0;
    for (const auto& c : boards.lpt1.Commands()) n += c.kind == sim::CommandKind::kBlockRead;
    return n;
  }
  // Block reads the board decoded at `address`.
  int ReadsOf(std::uint32_t address) const {
    int n = 0;
    for (const auto& c : boards.lpt1.Commands())
      n += c.kind == sim::CommandKind::kBlockRead && c.address == address;
    return n;
  }
  // Block writes the board decoded in [from, to), as (address, count).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> WritesIn(std::uint32_t from,
                                                                std::uint32_t to) const {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    for (const auto& c : boards.lpt1.Commands())
      if (c.kind == sim::CommandKind::kBlockWrite && c.address >= from && c.address < to)
        writes.emplace_back(c.address, c.length);
    return writes;
  }
  // Makes the k-th link byte after the log line `line` go unacknowledged.
  void DropAckAfter(const std::string& line, std::uint64_t k) {
    ui.on_log = [this, line, k](const std::string& logged) {
      if (logged == line) board().DropAckAt(k);
    };
  }
  // A word straight into the board's RAM, least significant byte first: what some earlier
  // program or power-up left there.
  void PutWord(std::uint32_t address, std::uint32_t value) {
    for (std::uint32_t i = 0; i < 4; ++i)
      board().WriteTargetByte(address + i, static_cast<std::uint8_t>(value >> (8 * i)));
  }

  sim::SimulatedPc pc;
  sim::SimBoards& boards = pc.boards;
  jtag::TickSource& ticks = pc.Ticks();
  FakeUi ui;
  program::ProgramState state;
};

}  // namespace testing_support
