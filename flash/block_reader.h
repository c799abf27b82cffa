// The flash read loop that the read, verify and blank-check commands share.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "target/command.h"
#include "target/program_state.h"
#include "target/user_interface.h"

namespace flash {

constexpr std::uint32_t kDisplayEvery = 15;  // display refresh when the offset % 15 == 0
// Room beyond the bytes asked for: a block starts below the end and returns up to 256 bytes.
constexpr std::uint32_t kImageSpare = 255;

// Called after each block read whole, with the offset it started at and its length; false
// stops the loop.
using BlockCheck = std::function<bool(std::uint32_t offset, std::uint32_t length)>;

enum class ReadEnd {
  kComplete,  // `length` bytes or more were read, or the check stopped the loop
  kFailed,    // a block read failed
  kStopped,   // the user asked to stop; no block read was cut short
};

// Reads from `base` block after block, each straight into buffer + offset, until `length`
// bytes or more were read (`buffer` has room for length + kImageSpare). After every block
// read, also a failed one, the display shows base + offset and events are let in whenever the
// offset is divisible by 15, so the window repaints every 60 bytes; the progress is reported
// after every block read whole. Before each block the user may stop the loop. `offset` is the
// number of bytes read whole when the loop ends.
ReadEnd ReadBlocks(target::ProgramState& state, target::UserInterface& ui, std::uint32_t base,
                   std::uint32_t length, std::uint8_t* buffer, std::uint32_t& offset,
                   const BlockCheck& check = {});

// The first block's worth of bytes (at most 256) of a buffer that a read loop filled with
// `read` bytes from the window's base.
std::vector<std::uint8_t> FirstBlock(const std::uint8_t* buffer, std::uint32_t read);

}  // namespace flash
