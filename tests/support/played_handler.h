// Our own trap handler as the host relies on it, played by the test on the simulated board's
// RAM: its table and mailbox words written straight into memory, its heartbeat advanced as port
// time passes (every so many port reads), and a command's course set by the time the host's
// sleeps have let pass. Nothing of the handler's own working, only what the host sees of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/handler_table.h"
#include "board/trap_interface.h"
#include "port/lpt_table.h"
#include "program/flash_findings.h"
#include "program/program_state.h"
#include "program/shell.h"
#include "sim/sim_port_driver.h"
#include "tests/support/fake_ui.h"

namespace handler_testing {

// Status reads of the port per heartbeat step: some steps within every word read.
constexpr std::uint32_t kReadsPerBeat = 64;
constexpr std::uint32_t kWptr = 0x80000800;  // a workspace some connect could have set

// A board's port whose status reads also let `tick` run, as the CPU would between them.
class TickingDriver final : public port::PortDriver {
 public:
  TickingDriver(sim::Board& board, std::uint16_t base, std::function<void()> tick)
      : inner_(board, base), tick_(std::move(tick)) {}
  bool Open(std::uint16_t first, std::uint16_t second, std::string& why) override {
    return inner_.Open(first, second, why);
  }
  bool Close() override { return inner_.Close(); }
  void Out(std::uint16_t port, std::uint8_t value) override { inner_.Out(port, value); }
  std::uint8_t In(std::uint16_t port) override {
    if (++reads_ % kReadsPerBeat == 0) tick_();
    return inner_.In(port);
  }

 private:
  sim::SimPortDriver inner_;
  std::function<void()> tick_;
  std::uint64_t reads_ = 0;
};

// A tick counter that only the host's sleeps advance, and that tells the played handler.
class SleepTicks final : public jtag::TickSource {
 public:
  std::uint32_t NowMs() override { return now; }
  void SleepMs(std::uint32_t ms) override {
    now += ms;
    slept += ms;
    if (on_time) on_time(now);
  }
  std::uint32_t now = 0;
  std::uint64_t slept = 0;
  std::function<void(std::uint32_t now)> on_time;
};

struct PlayedHandler {
  PlayedHandler()
      : state(
            [this] {
              std::vector<std::unique_ptr<port::PortDriver>> drivers;
              drivers.push_back(std::make_unique<TickingDriver>(boards.lpt1, port::kLpt1Base,
                                                                [this] { Beat(); }));
              drivers.push_back(std::make_unique<sim::SimPortDriver>(boards.lpt2, port::kLpt2Base));
              return drivers;
            },
            ticks) {
    program::StartUp(state, ui);
  }

  // The link up, in the debug register, as a command has it after its CPU check.
  void Attach(debuglink::LinkMode mode = debuglink::LinkMode::kChecked) {
    program::CommonPreamble(state, ui);
    state.tap.JtagInit(ui);
    state.tap.EnterDebugDR();
    state.link.Mode = mode;
    state.trap.TrapWptr = kWptr;
  }

  void Put(std::uint32_t address, std::uint32_t value) {
    for (std::uint32_t i = 0; i < 4; ++i)
      boards.lpt1.WriteTargetByte(address + i, static_cast<std::uint8_t>(value >> (8 * i)));
  }
  std::uint32_t Get(std::uint32_t address) const { return boards.lpt1.ReadTargetWord(address); }
  void PutTable(std::uint32_t offset, std::uint32_t value) {
    Put(board::HandlerTableAddress(offset), value);
  }
  void PutMailbox(std::uint32_t offset, std::uint32_t value) { Put(kWptr + offset, value); }

  // What the running handler writes at its start; the heartbeat runs from then on.
  void Start() {
    PutTable(trap_layout::TableIdentity, board::kHandlerIdentity);
    PutTable(trap_layout::TableVersion, board::kHandlerVersion);
    PutTable(trap_layout::TableState, trap_layout::StateIdle);
    Put(board::kTrapWptrAddress, kWptr);
    PutMailbox(board::TrapMailbox::Command, board::kHandlerIdle);
    beating = true;
  }
  // What a probe found, as the handler keeps it in its table.
  void PutFindings(const program::FlashFindings& f) {
    PutTable(trap_layout::TableFindings,
             f.usable ? trap_layout::FindingsReady : trap_layout::FindingsNoFlash);
    PutTable(trap_layout::TableCommandSet, f.command_set);
    PutTable(trap_layout::TableCfi, f.cfi ? 1 : 0);
    PutTable(trap_layout::TableBusWidth, f.bus_width);
    PutTable(trap_layout::TableChipSize, f.chip_size);
    PutTable(trap_layout::TableMaker, f.maker);
    PutTable(trap_layout::TableDevice, f.device);
    PutTable(trap_layout::TableBlockCount, f.block_count);
    PutTable(trap_layout::TableRegionCount, f.region_count);
    for (std::uint32_t r = 0; r < f.regions.size(); ++r) {
      const std::uint32_t at = trap_layout::TableRegions + r * 12;
      PutTable(at, f.regions[r].start);
      PutTable(at + 4, f.regions[r].block_size);
      PutTable(at + 8, f.regions[r].blocks);
    }
    PutTable(trap_layout::TableEraseTimeoutMs, f.erase_timeout_ms);
    PutTable(trap_layout::TableProgramTimeoutUs, f.program_timeout_us);
  }
  void Beat() {
    if (!beating) return;
    PutTable(trap_layout::TableHeartbeat, ++heartbeat);
  }

  sim::SimBoards boards;
  SleepTicks ticks;
  testing_support::FakeUi ui;
  program::ProgramState state;
  bool beating = false;
  std::uint32_t heartbeat = 0;
};

}  // namespace handler_testing
