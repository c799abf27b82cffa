// The trap handler: the small program the host loads into RAM and starts to program and
// erase the flash, which the link cannot do. It runs from the moment TrapStartWatch lets the
// CPU start until the next halt or power-off.
//
// At its start it latches the workspace pointer (the word at kTrapWptrAddress); its mailbox
// lies there for as long as it runs. It takes a command when a block write that covers the
// whole command word completes and leaves a command in it (non-zero, kTrapCommandDone clear),
// and reads the mailbox's other words at that moment:
//   kTrapCommandProgram  Length bytes from Source into the flash from Dest: new = old AND data
//   kTrapCommandErase    the window Base names, within the chip, to kFlashErased
// It carries the command out at once, but kTrapCommandDone shows only at the k-th block read
// that starts at the command word from then on (k = 0: at once): that read's reply, and every
// later one, gives the command taken with kTrapCommandDone set. Until then the command runs,
// and the trap takes no other.
//
// What a real trap handler could not cope with goes to the violation log. A command whose
// Base, Length, Source or Dest it could not use changes no flash byte; it still completes. A
// command word it does not know is not taken and never completes. The memory interface not
// set up, and programming bytes that are not erased, are recorded, and the command is carried
// out as asked.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/debug_protocol.h"
#include "sim/records.h"
#include "sim/target_memory.h"
#include "sim/trap_start.h"

namespace sim {

constexpr std::uint32_t kDefaultCompletionRead = 3;

class TrapHandler final : public BlockObserver {
 public:
  TrapHandler(TargetMemory& memory, ViolationLog& violations)
      : memory_(memory), violations_(violations), start_(memory) {}

  void BlockWritten(std::uint32_t address, std::uint32_t count) override;
  void BlockReadRequested(std::uint32_t address) override;

  TrapStartWatch& StartWatch() { return start_; }
  const TrapStartWatch& StartWatch() const { return start_; }

  bool Running() const { return running_; }
  // The workspace pointer the last start latched; 0 until a start.
  std::uint32_t LatchedWptr() const { return wptr_; }
  // Every program and erase command taken, with the mailbox as the trap found it.
  const std::vector<TrapCommandRecord>& Commands() const { return commands_; }
  void ClearRecords() { commands_.clear(); }

  // The status read that sees a command done: k counts block reads of the command word
  // after the command was taken; nullopt: never. Applies to commands taken from now on.
  void SetCompletionRead(std::optional<std::uint32_t> k) { completion_read_ = k; }

  // Power-on: no trap running, the start watch back to nothing prepared.
  void Reset();

  // Whether it runs, where its mailbox is and the command it is carrying out, with the start
  // watch's state; not its settings or records.
  void Save(StateWriter& out) const;
  void Load(StateReader& in);

 private:
  void StartTrap();
  void StopTrap();
  void WatchBusyMailbox(std::uint32_t address, std::uint32_t count);
  void TakeCommand(std::uint32_t command);
  bool ProgramFieldsUsable(const TrapCommandRecord& taken, std::uint32_t window_start);
  void Program(const TrapCommandRecord& taken);
  void Complete();
  std::uint32_t MailboxWord(std::uint32_t offset) const;

  TargetMemory& memory_;
  ViolationLog& violations_;
  TrapStartWatch start_;
  std::optional<std::uint32_t> completion_read_ = kDefaultCompletionRead;

  bool running_ = false;
  std::uint32_t wptr_ = 0;
  bool busy_ = false;  // a command taken and not yet shown done
  std::uint32_t busy_command_ = 0;
  std::optional<std::uint32_t> reads_to_done_;  // the running command's completion read
  std::uint32_t status_reads_ = 0;
  std::vector<TrapCommandRecord> commands_;
};

}  // namespace sim
