#include "target/trap_interface.h"

namespace target {

bool TrapWptrPlausible(std::uint32_t wptr) {
  constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;
  const std::uint64_t mailbox_end = std::uint64_t{wptr} + TrapMailbox::Buffer + kTrapBufferSize;
  return (wptr & kWordAlignMask) == 0 && wptr >= TrapStartWptr(0) &&
         mailbox_end <= kAddressSpaceEnd;
}

TrapWait WaitTrapCompletion(debuglink::DebugLink& link, std::uint32_t wptr, int limit,
                            std::uint32_t& status, const std::function<bool()>& stop) {
  status = 0;
  const int failures_allowed =
      link.Mode == debuglink::LinkMode::kChecked ? kStatusReadFailuresInARow : 1;
  int failed = 0;  // in a row
  for (int read = 0; read < limit; ++read) {
    if (stop && stop()) return TrapWait::kStopped;
    const std::uint32_t at = wptr + TrapMailbox::Command;
    // A failed read leaves 0 in status: the failure line then shows 00000000.
    const bool ok = failed > 0 ? link.PeekWordAgain(at, status) : link.PeekWord(at, status);
    if (!ok) {
      if (++failed == failures_allowed) return TrapWait::kFailed;
      continue;
    }
    failed = 0;
    if ((status & kTrapDoneBit) != 0) return TrapWait::kDone;
  }
  return TrapWait::kFailed;
}

}  // namespace target
