// The flash read loop that the read, verify and blank-check commands share.
#pragma once

#include <cstdint>
#include <functional>

#include "target/program_state.h"

namespace flash {

constexpr std::uint32_t kDisplayEvery = 15;  // display refresh when the offset % 15 == 0
// Room beyond the bytes asked for: a block starts below the end and returns up to 256 bytes.
constexpr std::uint32_t kImageSpare = 255;

// Called after each block read whole, with the offset it started at and its length; false
// stops the loop.
using BlockCheck = std::function<bool(std::uint32_t offset, std::uint32_t length)>;

// Reads from `base` block after block, each straight into buffer + offset, until `length`
// bytes or more were read (`buffer` has room for length + kImageSpare). After every block
// read, also a failed one, the display shows base + offset and events are let in whenever the
// offset is divisible by 15, so the window repaints every 60 bytes. Returns false when a block
// read failed; `offset` is then the number of bytes read whole.
bool ReadBlocks(target::ProgramState& state, target::UserInterface& ui, std::uint32_t base,
                std::uint32_t length, std::uint8_t* buffer, std::uint32_t& offset,
                const BlockCheck& check = {});

}  // namespace flash
