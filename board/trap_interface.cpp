#include "board/trap_interface.h"

#include "link/single_reads.h"

namespace board {

bool TrapWptrPlausible(std::uint32_t wptr) {
  constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;
  const std::uint64_t mailbox_end = std::uint64_t{wptr} + TrapMailbox::Buffer + kTrapBufferSize;
  return (wptr & kWordAlignMask) == 0 && wptr >= TrapStartWptr(0) &&
         mailbox_end <= kAddressSpaceEnd;
}

TrapStatus ReadTrapStatus(debuglink::DebugLink& link, std::uint32_t wptr, std::uint32_t& status) {
  const std::uint32_t address = wptr + TrapMailbox::Command;
  // A failed read leaves 0 in status: the failure line then shows 00000000.
  if (!debuglink::ReadWordAgainOnFailure(link, address, status)) return TrapStatus::kFailed;
  if ((status & kTrapDoneBit) == 0) return TrapStatus::kBusy;
  // On a quiet link one clean read is believed: a cable shows its noise long before it flips
  // this one bit.
  if (link.Mode == debuglink::LinkMode::kChecked && link.NoiseSeen() &&
      !debuglink::ReadWordConfirmed(link, address, status))
    return TrapStatus::kFailed;
  return (status & kTrapDoneBit) != 0 ? TrapStatus::kDone : TrapStatus::kBusy;
}

TrapWait WaitTrapCompletion(debuglink::DebugLink& link, std::uint32_t wptr, int limit,
                            std::uint32_t& status, const std::function<bool()>& stop) {
  status = 0;
  for (int read = 0; read < limit; ++read) {
    if (stop && stop()) return TrapWait::kStopped;
    switch (ReadTrapStatus(link, wptr, status)) {
      case TrapStatus::kDone:
        return TrapWait::kDone;
      case TrapStatus::kFailed:
        return TrapWait::kLinkDropped;
      case TrapStatus::kBusy:
        break;
    }
  }
  return TrapWait::kFailed;
}

}  // namespace board
