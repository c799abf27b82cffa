// What the board writes down about the traffic it decoded, for tests to assert on.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

enum class CommandKind : std::uint8_t { kBlockRead, kBlockWrite };

struct DecodedCommand {
  CommandKind kind;
  std::uint32_t address;
  // Block write: the count byte's byte count. Block read: the block length the reply
  // announces (4..256), also when a fault cuts the reply short.
  std::uint32_t length;
  bool operator==(const DecodedCommand&) const = default;
};

enum class ViolationKind : std::uint8_t {
  kUnknownCommand,  // a command byte that is neither a read (1) nor a write (low bits 00)
  kFlashWrite,      // a block write that reached the flash; nothing of it was stored there
  kFramingError,    // a data packet whose stop bit was 1; the byte was still taken
  // TMS or TDI changed in the very write that raised TCK (TRST high): the lines had no setup
  // time before the edge, which took them at their old levels.
  kNoSetupTime,

  // What the CPU met while running the loaded program.
  kEmiNotSet,   // a CPU access to the flash before the memory interface was set up
  kCpuStopped,  // the CPU stopped on a fault of the program (see St20Cpu::StopReason)
};

struct Violation {
  ViolationKind kind;
  // kUnknownCommand, kFramingError: the byte. kNoSetupTime: the data byte that raised TCK,
  // in bits 0..7, and the one before it in bits 8..15. kFlashWrite: the first flash address of
  // that block write. kEmiNotSet: the memory interface register. kCpuStopped: the instruction
  // pointer at the stop.
  std::uint32_t value;
  bool operator==(const Violation&) const = default;
};

// The violations every part of the board finds, in the order found.
class ViolationLog {
 public:
  void Record(const Violation& violation) { all_.push_back(violation); }
  const std::vector<Violation>& All() const { return all_; }
  void Clear() { all_.clear(); }

 private:
  std::vector<Violation> all_;
};

// Why a completed start table did not start the trap handler; one entry per unmet condition.
enum class TrapStartFailure : std::uint8_t {
  kCpuNotHalted,        // no halt since power-on or since the last trap start
  kTrapAreaNotCleared,  // a trap-area word not cleared since the halt, or changed since
  kNoImageWritten,      // nothing written at the load address
  kIptrWrong,           // the instruction pointer word does not hold the load address
  kWptrWrong,           // the workspace pointer word does not fit the image
};

// A command as the CPU read it from its mailbox's command word, with the mailbox's other
// fields as they stood then.
struct TrapCommandRecord {
  std::uint32_t command;
  std::uint32_t dest;
  std::uint32_t source;
  std::uint32_t length;
  std::uint32_t base;
  bool operator==(const TrapCommandRecord&) const = default;
};

}  // namespace sim
