// What the tool knows of the board, in one place for every layer that uses it: the CPU's
// registers that connect and the commands touch, the flash windows of the two capacities, and
// the trap's poll limit that the program state starts with.
#pragma once

#include <cstdint>

namespace program {

// The CPU's registers.
constexpr std::uint32_t kCpuCheckAddress = 0x3000;      // any answer proves a live debug link
constexpr std::uint32_t kCpuControlAddress = 0x3004;    // CPU control word
constexpr std::uint32_t kCpuControlHalt = 0x80000000;   // stops the CPU, and reads back so
constexpr std::uint32_t kStartControlAddress = 0x308C;  // written at the head of the start
constexpr std::uint32_t kEmiConfigAddress = 0x2030;     // external memory interface setting
constexpr std::uint32_t kEmiConfigValue = 0x16D1;       // the timing the flash needs
constexpr std::uint32_t kJtiptrAddress = 0x3080;        // the trap's instruction pointer
// A trap that runs has JTiptr strictly between these two.
constexpr std::uint32_t kJtiptrAbove = 0x80000100;
constexpr std::uint32_t kJtiptrBelow = 0x80000300;

// The flash windows: each ends at 0x80000000.
constexpr std::uint32_t kFlashBase1Mb = 0x7FF00000;
constexpr std::uint32_t kFlashSize1Mb = 0x100000;
constexpr std::uint32_t kFlashBase2Mb = 0x7FE00000;
constexpr std::uint32_t kFlashSize2Mb = 0x200000;

struct FlashWindow {
  std::uint32_t FlashBase = 0;
  std::uint32_t FlashSize = 0;
};

enum class Capacity { k1Mb, k2Mb };

// The one map from a capacity to its window.
constexpr FlashWindow WindowOf(Capacity capacity) {
  return capacity == Capacity::k2Mb ? FlashWindow{kFlashBase2Mb, kFlashSize2Mb}
                                    : FlashWindow{kFlashBase1Mb, kFlashSize1Mb};
}

// Reads of the trap's command word, back to back, that a command is given to complete: the
// window's fixed number, and the command line's default.
constexpr int kDefaultTrapPollLimit = 1000;

}  // namespace program
