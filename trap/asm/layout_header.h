// The C++ header the host reads the handler's layout from: every export as
//   inline constexpr std::uint32_t NAME = 0x...;
// in namespace trap_layout, and kImageSize, the bytes of the image.
#pragma once

#include <string>
#include <string_view>

#include "trap/asm/assembler.h"

namespace st20asm {

// The header's text for `assembly`, naming `source_name` (a file name, no folder: the same
// bytes in every build folder) as where it comes from.
std::string LayoutHeader(const Assembly& assembly, std::string_view source_name);

}  // namespace st20asm
