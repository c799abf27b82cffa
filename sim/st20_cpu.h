// The board's CPU: an ST20 C2/C4 core as its instruction-set manual describes it, for the
// integer instructions a flash-programming trap handler needs. Strict: an instruction outside
// that set, a fetch outside RAM, an access where nothing answers, an overflow that the
// manual's checked arithmetic would flag, or a step limit stops the CPU with a reason, so
// that a fault of the target program shows instead of running on.
//
// It decodes from its own table, written from the manual alone: it shares nothing with the
// project's assembler, so that each checks the other.
#pragma once

#include <cstdint>
#include <string>

#include "sim/state_codec.h"

namespace sim {

// What the CPU sees of the board: byte, 16-bit and word accesses at byte addresses (16-bit
// ones at even, word ones at multiples of four). False when nothing answers there.
class St20Bus {
 public:
  virtual ~St20Bus() = default;
  virtual bool Fetch(std::uint32_t address, std::uint8_t& value) = 0;  // instruction bytes
  virtual bool Read8(std::uint32_t address, std::uint8_t& value) = 0;
  virtual bool Read16(std::uint32_t address, std::uint16_t& value) = 0;
  virtual bool Read32(std::uint32_t address, std::uint32_t& value) = 0;
  virtual bool Write8(std::uint32_t address, std::uint8_t value) = 0;
  virtual bool Write16(std::uint32_t address, std::uint16_t value) = 0;
  virtual bool Write32(std::uint32_t address, std::uint32_t value) = 0;
};

enum class CpuStop : std::uint8_t {
  kNone,                // running
  kNotStarted,          // never started, or halted by the host
  kUnknownInstruction,  // an operation outside the interpreter's set
  kFetchOutsideRam,     // the instruction pointer left the bus's instruction memory
  kNoAnswer,            // a data access where nothing answers
  kMisaligned,          // a word or 16-bit access at an address not a multiple of its size
  kOverflow,            // checked arithmetic overflowed (adc, add, sub, mul, ...)
  kStepLimit,           // the board's step limit ran out
};

class St20Cpu {
 public:
  explicit St20Cpu(St20Bus& bus) : bus_(bus) {}

  // Starts executing at `iptr` with workspace `wptr`; the evaluation stack is cleared.
  void Start(std::uint32_t iptr, std::uint32_t wptr);
  // The host halted it (or the board lost power): kNotStarted.
  void Halt();

  // Executes up to `max_instructions` instructions (a prefix counts as one); returns how many
  // it executed, fewer when it stopped. A bus access may add stall cycles with Stall().
  std::uint64_t Run(std::uint64_t max_instructions);
  // Called by the bus during an access: the access took `instructions` instruction times
  // more (a busy flash chip holding the bus); they count against the current Run's budget.
  void Stall(std::uint64_t instructions) { stall_ += instructions; }
  // What Run's budget used up beyond the instructions themselves; reset by each Run.
  std::uint64_t StallTaken() const { return stall_taken_; }

  bool Running() const { return stop_ == CpuStop::kNone; }
  CpuStop StopReason() const { return stop_; }
  // The instruction pointer at the stop, and what stopped it ("opr 0x2F5", "fetch at ...").
  std::uint32_t StopAddress() const { return stop_address_; }
  const std::string& StopDetail() const { return stop_detail_; }
  // The board's step limit ran out: stops the CPU with kStepLimit.
  void StopForStepLimit();

  std::uint32_t Iptr() const { return iptr_; }
  std::uint32_t Wptr() const { return wptr_; }
  std::uint32_t Areg() const { return areg_; }
  std::uint32_t Breg() const { return breg_; }
  std::uint32_t Creg() const { return creg_; }
  std::uint64_t Executed() const { return executed_; }  // since Start

  void Save(StateWriter& out) const;
  void Load(StateReader& in);

 private:
  St20Bus& bus_;
  std::uint32_t iptr_ = 0;
  std::uint32_t wptr_ = 0;
  std::uint32_t areg_ = 0;
  std::uint32_t breg_ = 0;
  std::uint32_t creg_ = 0;
  std::uint32_t oreg_ = 0;
  CpuStop stop_ = CpuStop::kNotStarted;
  std::uint32_t stop_address_ = 0;
  std::string stop_detail_;
  std::uint64_t executed_ = 0;
  std::uint64_t stall_ = 0;
  std::uint64_t stall_taken_ = 0;
};

}  // namespace sim
