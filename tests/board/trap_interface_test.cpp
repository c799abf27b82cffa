// Where a connect can have left the trap's workspace pointer: what the commands accept as set.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/trap_interface.h"

namespace {

// One pointer and the verdict expected of it. The cases come in pairs at both limits of the
// accepted range, with the last value that passes next to the first that does not.
struct WptrCase {
  const char* name;
  std::uint32_t wptr;
  bool plausible;
};

// The fixture holds no state: the check is a plain function of the pointer.
class TrapWorkspace : public ::testing::TestWithParam<WptrCase> {};

// At the upper limit, 0xFFFFEFE4 + 0x101C is exactly 2^32, so the buffer just fits; one word
// higher it would run past the address space.
TEST_P(TrapWorkspace, IsPlausibleOnlyWhereAConnectCanHavePutIt) {
  EXPECT_EQ(board::TrapWptrPlausible(GetParam().wptr), GetParam().plausible);
}

INSTANTIATE_TEST_SUITE_P(Pointers, TrapWorkspace,
                         ::testing::Values(WptrCase{"EmptyImage", 0x80000148, true},
                                           WptrCase{"BelowAnyImage", 0x80000144, false},
                                           WptrCase{"NotAWord", 0x8000014A, false},
                                           WptrCase{"Zero", 0, false},
                                           WptrCase{"BufferEndsAtTheTop", 0xFFFFEFE4, true},
                                           WptrCase{"BufferPastTheTop", 0xFFFFEFE8, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
