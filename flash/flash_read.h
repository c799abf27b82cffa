// The read command: the whole flash window of the chosen capacity into a raw image file.
#pragma once

#include "target/program_state.h"

namespace flash {

inline constexpr const char* kLogCpuOk = "CPU OK";
inline constexpr const char* kLogCpuMissing = "CPU Yok ";
inline constexpr const char* kLogReadDone = "ADR Okundu";
constexpr std::uint32_t kCpuCheckAddress = 0x3000;  // any answer proves a live debug link
constexpr std::uint32_t kDisplayEvery = 15;         // display refresh when offset % 15 == 0
constexpr std::uint32_t kImageSpare = 255;          // overrun room for the last block read

// Button8Click's work. The file is written only when every block was read, and only whole:
// an image with a zero-filled tail, written back to a board later, would brick it.
target::CommandResult ReadFlash(target::ProgramState& state, target::UserInterface& ui);

}  // namespace flash
