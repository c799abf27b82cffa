// The shortest prefix sequence for an instruction data value, by the manual's rule:
//   prefix(op, e) = op(e)                                   when 0 <= e < 16
//                   prefix(pfix, e >> 4); op(e & #F)        when e >= 16
//                   prefix(nfix, (~e) >> 4); op(e & #F)     when e < 0
// with >> a logical shift of the 32-bit word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trap/asm/instruction_set.h"

namespace st20asm {

// The longest sequence a 32-bit value needs: seven prefixes and the instruction itself.
inline constexpr std::size_t kLongestEncoding = 8;

// The bytes of `function` with the instruction data value `value`, at least `length` long:
// a longer one starts with pfix 0 bytes, which leave the data value at zero, so that an
// instruction keeps the size an earlier sizing pass gave it.
std::vector<std::uint8_t> Encode(Function function, std::uint32_t value, std::size_t length = 0);

// The length of the shortest sequence for `value` (1 to kLongestEncoding).
std::size_t ShortestLength(std::uint32_t value);

}  // namespace st20asm
