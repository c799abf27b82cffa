// What the board writes down about the traffic it decoded, for tests to assert on.
#pragma once

#include <cstdint>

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
};

struct Violation {
  ViolationKind kind;
  // kUnknownCommand, kFramingError: the byte. kFlashWrite: the first flash address of that
  // block write.
  std::uint32_t value;
  bool operator==(const Violation&) const = default;
};

}  // namespace sim
