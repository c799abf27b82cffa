// Reads outside the block loops (the CPU check, Trap_Wptr, the trap's status, the looks at the
// flash) on the checked link: read again when they fail, and a value that decides something
// believed only when two whole reads gave it. On the reference link (kExact) each is one read,
// taken as it came, access for access.
#pragma once

#include <cstdint>

#include "link/debug_link.h"

namespace debuglink {

// Reads a single read may spend, the first included, before it counts as failed: a lost
// acknowledge costs one (the read again frees the board), a TDO error in a start bit another.
constexpr int kSingleReadTries = 4;
// Reads a value may spend to find two whole reads that gave the same bytes.
constexpr int kConfirmReadTries = 6;

// The block at `address` into buffer (room for 256 bytes). kChecked: up to kSingleReadTries
// reads, each after a failed one with the bare acknowledge (PeekBlockAgain); the first whole
// one counts. Returns its length, 0 when all failed.
std::int32_t ReadBlockAgainOnFailure(DebugLink& link, std::uint32_t address, std::uint8_t* buffer);
// The same for the word at `address`. False and 0 when all failed.
bool ReadWordAgainOnFailure(DebugLink& link, std::uint32_t address, std::uint32_t& word);
// The word at `address`, proved: kChecked: reads until two whole ones gave the same word, at
// most kConfirmReadTries. False and 0 when none did.
bool ReadWordConfirmed(DebugLink& link, std::uint32_t address, std::uint32_t& word);
// The block at `address` into buffer (room for 256 bytes), proved the same way: returns its
// length when two whole reads gave the same bytes, else 0 (the buffer then holds nothing
// proved).
std::int32_t ReadBlockConfirmed(DebugLink& link, std::uint32_t address, std::uint8_t* buffer);
// `buffer` holds `length` bytes a whole read of `address` gave. kChecked: reads again until a
// read gives the same bytes or two others agree, within kConfirmReadTries reads in all, the
// first one counted; the proved copy is then in buffer. Returns its length, 0 when none was
// proved. kExact: returns `length`, nothing read.
std::int32_t ConfirmBlock(DebugLink& link, std::uint32_t address, std::uint8_t* buffer,
                          std::int32_t length);

}  // namespace debuglink
