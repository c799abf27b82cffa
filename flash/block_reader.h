// The flash read loop that the read, verify and blank-check commands share.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "program/command.h"
#include "program/program_state.h"
#include "program/user_interface.h"

namespace flash {

constexpr std::uint32_t kDisplayEvery = 15;  // display refresh when the offset % 15 == 0
// Room beyond the bytes asked for: a block starts below the end and returns up to 256 bytes.
constexpr std::uint32_t kImageSpare = 255;

// The debug link carries no checksum: on the checked link a block is believed only when a
// second read says the same. Reads a dump may spend on one block beyond its two, to find two
// reads in a row that agree; a link so noisy that these do not suffice fails the read rather
// than keep a copy that nothing confirmed.
constexpr int kExtraReadsToAgree = 10;
// Reads a comparison may spend on a block that failed or did not hold what was expected,
// before the difference counts: it counts when two reads in a row agree on it.
constexpr int kExtraReadsToConfirm = 2;

// Called after each block read whole, with the offset it started at and its length; false
// stops the loop.
using BlockCheck = std::function<bool(std::uint32_t offset, std::uint32_t length)>;
// For a comparing command: true when `length` bytes read at `offset` hold what is expected.
using BlockExpected =
    std::function<bool(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length)>;

enum class ReadEnd {
  kComplete,  // `length` bytes or more were read, or the check stopped the loop
  kFailed,    // a block read failed, and on the checked link every read of it
  kNoisy,     // reads of a block came back, but never two in a row that agreed
  kStopped,   // the user asked to stop; no block read was cut short
};

// What a read loop spent on its blocks.
struct BlockTally {
  std::uint32_t blocks = 0;      // blocks kept
  std::uint32_t read_again = 0;  // of them, those read more often than their rule plans
};

// Reads from `base` block after block, each straight into buffer + offset, until `length`
// bytes or more were read (`buffer` has room for length + kImageSpare). After every block
// read, also a failed one, the display shows base + offset and events are let in whenever the
// offset is divisible by 15, so the window repaints every 60 bytes; the progress is reported
// after every block read whole. Before each block the user may stop the loop. `offset` is the
// number of bytes read whole when the loop ends.
//
// How a block is read follows the link's mode, taken once when the loop starts. kExact: once,
// taken as it came. kChecked without `expected` (a dump): twice, kept when the two agree (the
// same bytes over the length both returned, that length kept); after a failed read or two
// that differ, again until two reads in a row agree, at most kExtraReadsToAgree more. kChecked
// with `expected` (a comparison): once; a block that fails or is not as expected is read up to
// kExtraReadsToConfirm more times, and kept as soon as a read is as expected or two in a row
// agree. Every read beyond the plan begins with the bare acknowledge (PeekBlockAgain).
ReadEnd ReadBlocks(program::ProgramState& state, program::UserInterface& ui, std::uint32_t base,
                   std::uint32_t length, std::uint8_t* buffer, std::uint32_t& offset,
                   const BlockCheck& check = {}, const BlockExpected& expected = {},
                   BlockTally* tally = nullptr);

// The first block's worth of bytes (at most 256) of a buffer that a read loop filled with
// `read` bytes from the window's base.
std::vector<std::uint8_t> FirstBlock(const std::uint8_t* buffer, std::uint32_t read);

}  // namespace flash
