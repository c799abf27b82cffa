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

// The debug link carries no checksum, and a TDO error flips a received bit without a trace:
// the only proof of a block is that several reads gave the same bytes. Each read samples every
// bit anew, so two reads that agree on a wrong bit took the same error twice, which on a cable
// with p errors per sampled bit happens about 2,000 x p x p times per block: a few dumps in a
// hundred at 30 per million. Three reads cut it to p cubed. A dump therefore keeps a block when
// two whole reads gave the same bytes while the link has been quiet, and three once it has shown
// noise (DebugLink::NoiseSeen): a cable is found noisy by its first error, long before it makes
// the same error twice, so a clean cable still costs two reads a block.
constexpr int kWitnessesQuiet = 2;
constexpr int kWitnessesNoisy = 3;
// Reads a dump may spend on one block in all; a link so noisy that these do not give enough
// reads of the same bytes fails the read rather than keep a copy that nothing confirmed.
constexpr int kMostReadsToAgree = 16;
// Reads a comparison may spend on a block that failed or did not hold what was expected,
// before the difference counts: it counts when two whole reads gave the same bytes.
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
  kNoisy,     // reads of a block came back, but never enough of them with the same bytes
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
// taken as it came. kChecked without `expected` (a dump): until kWitnessesQuiet whole reads, or
// kWitnessesNoisy once the link has shown noise, gave the same bytes (the same length too), at
// most kMostReadsToAgree reads; reads that differ mark the link noisy. kChecked with `expected`
// (a comparison): once; a block that fails or is not as expected is read up to
// kExtraReadsToConfirm more times, and kept as soon as a read is as expected or two whole reads
// gave the same difference. A read after one that failed begins with the bare acknowledge
// (PeekBlockAgain), which frees a board left waiting for an acknowledge that a TDO error hid.
// A block counts as read again when it took more reads than a clean link needs (two for a dump,
// one for a comparison).
ReadEnd ReadBlocks(program::ProgramState& state, program::UserInterface& ui, std::uint32_t base,
                   std::uint32_t length, std::uint8_t* buffer, std::uint32_t& offset,
                   const BlockCheck& check = {}, const BlockExpected& expected = {},
                   BlockTally* tally = nullptr);

// The first block's worth of bytes (at most 256) of a buffer that a read loop filled with
// `read` bytes from the window's base.
std::vector<std::uint8_t> FirstBlock(const std::uint8_t* buffer, std::uint32_t read);

}  // namespace flash
