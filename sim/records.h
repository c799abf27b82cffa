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

  // What the trap handler could not cope with in the host's use of its mailbox.
  kUnknownTrapCommand,       // a command word that is neither program nor erase
  kEmiNotSet,                // a command arrived before the memory interface was set up
  kBaseNotAWindow,           // Base names neither flash window
  kLengthOutOfRange,         // a program of 0 bytes, or of more than the buffer holds
  kSourceNotBuffer,          // a program whose Source is not the mailbox's buffer
  kDestOutsideWindow,        // program bytes that fall outside the chip or Base's window
  kProgramNotErased,         // a program over flash bytes that were not erased
  kMailboxWrittenWhileBusy,  // a block write reached the mailbox's words while a command ran
  kBufferWrittenWhileBusy,   // a block write reached the buffer while a command ran
};

struct Violation {
  ViolationKind kind;
  // kUnknownCommand, kFramingError: the byte. kNoSetupTime: the data byte that raised TCK,
  // in bits 0..7, and the one before it in bits 8..15. kFlashWrite: the first flash address of that
  // block write. kUnknownTrapCommand: the command word. kEmiNotSet: the memory interface
  // register. kBaseNotAWindow, kLengthOutOfRange, kSourceNotBuffer, kDestOutsideWindow: the
  // mailbox field (Base, Length, Source, Dest). kProgramNotErased: the command's first flash
  // address that was not erased. k...WrittenWhileBusy: the first address of the mailbox or
  // buffer that the block write reached.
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
  kImageMismatch,       // RAM at the load address differs from the expected image
  kNoImageWritten,      // no image expected, and nothing written at the load address
  kIptrWrong,           // the instruction pointer word does not hold the load address
  kWptrWrong,           // the workspace pointer word does not fit the image
};

// A program or erase command as the trap handler took it from the mailbox.
struct TrapCommandRecord {
  std::uint32_t command;
  std::uint32_t dest;
  std::uint32_t source;
  std::uint32_t length;
  std::uint32_t base;
  bool operator==(const TrapCommandRecord&) const = default;
};

}  // namespace sim
