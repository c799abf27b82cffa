// The project's trap handler as this build assembled it, for the board's tests: its bytes and
// the words of its table and mailbox, as the generated layout and the host's contract give
// them.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "trap/trap_layout.h"

namespace sim_test {

inline std::vector<std::uint8_t> BuiltTrapBytes() {
  std::ifstream file(ZELVOK_TRAP_BIN, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Words the running handler writes.
constexpr std::uint32_t kWordIdle = 0xD0000001;         // in the command word, at its start
constexpr std::uint32_t kHandlerIdentity = 0x5A4A5448;  // at TableIdentity

}  // namespace sim_test
