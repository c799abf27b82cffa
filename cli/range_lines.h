// Where a failed verify or blank-check found the flash other than expected: one line per range,
// for the person at the bench, before the command's one reason (which gives the total).
#pragma once

#include <string>
#include <vector>

#include "program/command.h"

namespace cli {

// E.g. "7FF00000..7FF0FFFF: 65536 bytes differ, flash FF.. where the file has 3A.." for a
// verify, "7FF00000..7FF0FFFF: 65536 bytes differ, flash holds 3A.. where 0xFF was expected"
// for a blank-check: one per range the outcome lists, in address order. None for any other
// outcome.
std::vector<std::string> RangeLines(const program::Outcome& outcome);

// " in 3 ranges", or " in 12 ranges, the first 8 above": how the reason names the ranges.
std::string RangeCount(const program::Outcome& outcome);

}  // namespace cli
