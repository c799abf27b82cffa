#include "board/trap_interface.h"

namespace board {

bool TrapWptrPlausible(std::uint32_t wptr) {
  constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;
  const std::uint64_t mailbox_end = std::uint64_t{wptr} + TrapMailbox::Buffer + kTrapBufferSize;
  return (wptr & kWordAlignMask) == 0 && wptr >= TrapStartWptr(0) &&
         mailbox_end <= kAddressSpaceEnd;
}

TrapWait WaitTrapCompletion(debuglink::DebugLink& link, std::uint32_t wptr, int limit,
                            std::uint32_t& status, const std::function<bool()>& stop) {
  status = 0;
  for (int read = 0; read < limit; ++read) {
    if (stop && stop()) return TrapWait::kStopped;
    // A failed read leaves 0 in status: the failure line then shows 00000000.
    if (!link.PeekWord(wptr + TrapMailbox::Command, status)) return TrapWait::kFailed;
    if ((status & kTrapDoneBit) != 0) return TrapWait::kDone;
  }
  return TrapWait::kFailed;
}

}  // namespace board
