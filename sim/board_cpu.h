// The board's CPU at work: the ST20 core on the board's bus (RAM, the flash chip behind the
// memory interface), started by the host's start table, halted by its halt, and run on the
// board's time.
//
// The CPU is caught up lazily: before every byte the link stores and every word it reads (a
// reply reads a word whole, as the CPU wrote it), it executes the instructions the board's time
// since its last catch-up holds (kCpuInstructionsPerUs), at most kCatchUpBurst of them; the
// rest of a longer interval is skipped, as if the CPU had been slower. Once it idles (two reads
// of its mailbox's command word in a row gave the same word, and nobody wrote the word between
// them) it runs at most kIdleBurst instructions at a catch-up, and none for a link access to
// the flash or to RAM above the command word, which an idling program does not change: the
// idle loop is fast-forwarded. A CPU read of a busy flash chip stalls the CPU until the chip is
// ready or the catch-up's end, whichever is first.
//
// Strict: a fetch outside RAM, an access where nothing answers (a register, an unmapped
// address, the flash before the memory interface holds kEmiTrapSetting, a write to the
// floating half of a 1 MB board's window), an unknown instruction, or more than the step limit
// (kCommandStepLimit) of instructions since the CPU last read its command word stop the CPU
// with a reason, recorded as a violation. The host then sees no completion.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/board_clock.h"
#include "sim/debug_protocol.h"
#include "sim/records.h"
#include "sim/st20_cpu.h"
#include "sim/state_codec.h"
#include "sim/target_memory.h"
#include "sim/trap_start.h"

namespace sim {

// 50 ms of the CPU's time: a host that slept longer finds a busy CPU that far on.
constexpr std::uint64_t kCatchUpBurst = 1000000;
// Enough for a few passes of an idle loop, so that a heartbeat still moves between two reads.
constexpr std::uint64_t kIdleBurst = 64;
// Five seconds of the CPU's time from taking a command: more than any erase or program of a
// window needs outside its waits for the chip, which stall instead of counting.
constexpr std::uint64_t kCommandStepLimit = 100000000;

class BoardCpu final : public St20Bus, public BlockObserver {
 public:
  BoardCpu(TargetMemory& memory, ViolationLog& violations, const BoardClock& clock);
  BoardCpu(const BoardCpu&) = delete;
  BoardCpu& operator=(const BoardCpu&) = delete;

  // The link's side.
  void BeforeLinkAccess(std::uint32_t address, bool store) override;
  void BlockWritten(std::uint32_t address, std::uint32_t count) override;

  // The CPU's side.
  bool Fetch(std::uint32_t address, std::uint8_t& value) override;
  bool Read8(std::uint32_t address, std::uint8_t& value) override;
  bool Read16(std::uint32_t address, std::uint16_t& value) override;
  bool Read32(std::uint32_t address, std::uint32_t& value) override;
  bool Write8(std::uint32_t address, std::uint8_t value) override;
  bool Write16(std::uint32_t address, std::uint16_t value) override;
  bool Write32(std::uint32_t address, std::uint32_t value) override;

  // Runs the CPU up to the board's time, as a link access to RAM below the mailbox would.
  void CatchUp() { CatchUp(true); }

  // A hung program: from the next read of its command word that finds a command (a non-zero
  // word with a zero top byte and bit 0 clear), the CPU executes nothing more until it is
  // halted or the board loses power.
  void SetFreezeOnCommand(bool on) { freeze_on_command_ = on; }
  bool Frozen() const { return frozen_; }
  // The instructions allowed from one read of the command word to the next; default
  // kCommandStepLimit.
  void SetStepLimit(std::uint64_t instructions) { step_limit_ = instructions; }

  const St20Cpu& Cpu() const { return cpu_; }
  TrapStartWatch& StartWatch() { return start_; }
  const TrapStartWatch& StartWatch() const { return start_; }
  // The workspace pointer the last start latched; 0 until a start.
  std::uint32_t LatchedWptr() const { return wptr_; }
  // Every command the CPU read from its command word, once per command it found there.
  const std::vector<TrapCommandRecord>& Commands() const { return commands_; }
  void ClearRecords() { commands_.clear(); }

  // Power-on: the CPU halted, nothing prepared for a start.
  void Reset();

  // The CPU, its time and what it has been doing, with the start watch's state; not its
  // settings or records.
  void Save(StateWriter& out) const;
  void Load(StateReader& in);

 private:
  // `observable`: the access could see what an idling CPU changes.
  void CatchUp(bool observable);
  void Start();
  void Halt();
  void ShowIptr();
  void RecordStop();
  // The CPU's time during a run: where the current instruction is on the board's clock.
  std::uint64_t CpuNowNs() const;
  // Flash: the chip's offset for `address`, or false (and the CPU stops) when nothing answers.
  bool FlashAnswers(std::uint32_t address, bool write, std::uint32_t& offset);
  std::uint32_t ReadFlash(std::uint32_t offset, unsigned bytes);
  bool ReadData(std::uint32_t address, unsigned bytes, std::uint32_t& value);
  bool WriteData(std::uint32_t address, unsigned bytes, std::uint32_t value);
  void WatchCommandRead(std::uint32_t address, unsigned bytes, std::uint32_t value);
  void WatchCommandWrite(std::uint32_t address, unsigned bytes);
  bool TouchesCommandWord(std::uint32_t address, unsigned bytes) const;

  TargetMemory& memory_;
  ViolationLog& violations_;
  const BoardClock& clock_;
  St20Cpu cpu_;
  TrapStartWatch start_;
  bool freeze_on_command_ = false;
  std::uint64_t step_limit_ = kCommandStepLimit;

  // Kept with the board.
  std::uint64_t cpu_ns_ = 0;  // the board time the CPU has been brought up to
  std::uint32_t wptr_ = 0;
  bool frozen_ = false;
  bool idle_ = false;
  bool command_read_seen_ = false;  // a read of the command word since its last write
  std::uint32_t command_read_ = 0;  // what that read gave
  std::uint64_t executed_at_command_read_ = 0;
  bool stop_recorded_ = false;

  // The run under way.
  std::uint64_t run_start_ns_ = 0;
  std::uint64_t run_end_ns_ = 0;
  std::uint64_t run_budget_ = 0;

  std::vector<TrapCommandRecord> commands_;
};

}  // namespace sim
