// The host layers on the simulated boards, started as the program starts them.
#pragma once

#include "sim/sim_port_driver.h"
#include "target/program_state.h"
#include "tests/support/fake_ui.h"

namespace testing_support {

struct SimRig {
  explicit SimRig(const sim::BoardConfig& config = {})
      : boards(config), state(sim::MakeSimDriverFactory(boards), ticks) {
    target::StartUp(state, ui);
  }
  sim::Board& board() { return boards.lpt1; }
  int BlockReads() const {
    int n = 0;
    for (const auto& c : boards.lpt1.Commands()) n += c.kind == sim::CommandKind::kBlockRead;
    return n;
  }

  sim::SimBoards boards;
  FakeTicks ticks;
  FakeUi ui;
  target::ProgramState state;
};

}  // namespace testing_support
