// The board's CPU: an ST20 C2/C4 core as its instruction-set manual describes it, for the
// integer instructions a flash-programming trap handler needs. Strict: an instruction outside
// that set, a fetch outside RAM, an access where nothing answers, an overflow that the
// manual's checked arithmetic would flag, or a step limit stops the CPU with a reason, so
// that a fault of the target program shows instead of running on.
//
// It decodes from its own table, written from the manual alone: it shares nothing with the
// project's assembler, so that each checks the other.
//
// The set: every primary; of the secondaries rev, dup, mint, ldpi, nop, lb, sb, ls, ss, move,
// bsub, wsub, wsubdb, bcnt, wcnt, sum, diff, prod, add, sub, mul, div, rem, gt, gtu, and, or,
// xor, not, shl, shr, csub0, ccnt1, cword, xword, xsword, bitrevword, bitrevnbits, crcword,
// crcbyte, gcall, gajw, ret, lend. One process and no scheduler: j is a plain jump, and j 0
// (the manual's breakpoint) stops the CPU. A register the manual leaves undefined (Creg after
// a pop, the whole stack after j, call, lend or move) holds 0xDEADBEEF, so that a program
// relying on one goes wrong here as it might on the real core.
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
  kBreakpoint,          // j 0: the manual's breakpoint trap, which only a debugger answers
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
  // An instruction that stops the CPU is not counted (its prefixes, which ran, are) and leaves
  // the registers as they were before it (memory it wrote before the fault stays written).
  std::uint64_t Run(std::uint64_t max_instructions);
  // Called by the bus during an access: the access took `instructions` instruction times
  // more (a busy flash chip holding the bus); they count against the current Run's budget.
  void Stall(std::uint64_t instructions) { stall_ += instructions; }
  // What Run's budget used up beyond the instructions themselves; reset by each Run. Run
  // starts no instruction once instructions and stalls reach the budget, so only the last
  // instruction's stall can take the sum past it. A move adds one instruction time for each
  // word it copies, as the hardware copies by words.
  std::uint64_t StallTaken() const { return stall_taken_; }
  // During a bus access: the instruction times the current Run has used so far (the
  // instructions finished and the stalls), so that the bus knows the board time it runs at.
  std::uint64_t BudgetUsed() const { return run_done_ + stall_; }

  bool Running() const { return stop_ == CpuStop::kNone; }
  CpuStop StopReason() const { return stop_; }
  // The instruction pointer at the stop, and what stopped it ("opr 0x2F5", "fetch at ...").
  // The address is the first byte (prefixes included) of the instruction that stopped; for a
  // fetch, the byte that could not be fetched; for a halt or the step limit, Iptr then.
  std::uint32_t StopAddress() const { return stop_address_; }
  const std::string& StopDetail() const { return stop_detail_; }
  // The board's step limit ran out: stops the CPU with kStepLimit.
  void StopForStepLimit();

  // Between a prefix and the instruction it prefixes Iptr is the next byte to fetch.
  std::uint32_t Iptr() const { return iptr_; }
  std::uint32_t Wptr() const { return wptr_; }
  std::uint32_t Areg() const { return areg_; }
  std::uint32_t Breg() const { return breg_; }
  std::uint32_t Creg() const { return creg_; }
  std::uint64_t Executed() const { return executed_; }  // since Start

  void Save(StateWriter& out) const;
  void Load(StateReader& in);

 private:
  void Step();
  void Primary(std::uint8_t function, std::uint32_t operand);
  void Secondary(std::uint32_t operation);
  void Stop(CpuStop reason, std::string detail);
  void StopAtInstruction(CpuStop reason, std::string detail);
  // The manual's checked arithmetic: false (and stopped) when `exact` is no 32-bit integer.
  bool CheckedResult(const char* name, std::uint32_t left, std::uint32_t right, std::int64_t exact,
                     std::uint32_t& result);
  bool ReadWord(std::uint32_t address, std::uint32_t& value);
  bool WriteWord(std::uint32_t address, std::uint32_t value);
  bool ReadByte(std::uint32_t address, std::uint8_t& value);
  bool WriteByte(std::uint32_t address, std::uint8_t value);
  bool ReadSixteen(std::uint32_t address, std::uint16_t& value);
  bool WriteSixteen(std::uint32_t address, std::uint16_t value);
  void Push(std::uint32_t value);
  void Pop();
  bool Move();
  bool LoopEnd();

  St20Bus& bus_;
  std::uint32_t iptr_ = 0;
  std::uint32_t wptr_ = 0;
  std::uint32_t areg_ = 0;
  std::uint32_t breg_ = 0;
  std::uint32_t creg_ = 0;
  std::uint32_t oreg_ = 0;
  // Whether Oreg holds a prefix's value, and where the prefixed instruction began: a Run may
  // end between a prefix and its instruction.
  bool in_prefix_ = false;
  std::uint32_t instruction_start_ = 0;
  CpuStop stop_ = CpuStop::kNotStarted;
  std::uint32_t stop_address_ = 0;
  std::string stop_detail_;
  std::uint64_t executed_ = 0;
  std::uint64_t stall_ = 0;
  std::uint64_t run_done_ = 0;  // instructions finished in the current Run
  std::uint64_t stall_taken_ = 0;
};

}  // namespace sim
