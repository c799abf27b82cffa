// The capacity choice as the commands read it.
#pragma once

#include <cstdint>

#include "program/user_interface.h"

namespace program {

constexpr std::uint32_t kFlashBase1Mb = 0x7FF00000;  // 1 MB window, ends at 0x80000000
constexpr std::uint32_t kFlashSize1Mb = 0x100000;
constexpr std::uint32_t kFlashBase2Mb = 0x7FE00000;  // 2 MB window, ends at 0x80000000
constexpr std::uint32_t kFlashSize2Mb = 0x200000;

struct FlashWindow {
  std::uint32_t FlashBase = 0;
  std::uint32_t FlashSize = 0;
};

// F1 gives the 1 MB window; then, when F2 is checked, the 2 MB window. Read at the moment a
// command needs it.
FlashWindow ReadCapacityChoice(UserInterface& ui);

}  // namespace program
