// The assembler's output for a source written in a test, and bytes written as the manual
// writes them ("24 F6").
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "trap/asm/assembler.h"

namespace trap_testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes HexBytes(std::string_view text) {
  Bytes bytes;
  std::istringstream in{std::string(text)};
  for (unsigned value = 0; in >> std::hex >> value;)
    bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

inline std::string Diagnostics(const st20asm::Assembly& assembly) {
  std::string text;
  for (const auto& error : assembly.errors) text += st20asm::FormatDiagnostic("t.s", error) + "\n";
  return text;
}

// The image of a source that must assemble.
inline Bytes Assembled(std::string_view source) {
  const st20asm::Assembly assembly = st20asm::Assemble(source);
  EXPECT_TRUE(assembly.ok()) << source << "\n" << Diagnostics(assembly);
  return assembly.image;
}

}  // namespace trap_testing
