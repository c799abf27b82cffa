#include "board/handler_look.h"

#include <array>
#include <utility>

#include "board/handler_table.h"
#include "board/trap_interface.h"
#include "link/single_reads.h"

namespace board {
namespace {

bool ReadTableWord(debuglink::DebugLink& link, std::uint32_t offset, std::uint32_t& word) {
  return debuglink::ReadWordConfirmed(link, HandlerTableAddress(offset), word);
}

}  // namespace

bool HandlerIsOurs(std::uint32_t identity, std::uint32_t version, std::uint32_t heartbeat_before,
                   std::uint32_t heartbeat_after) {
  return identity == kHandlerIdentity && version == kHandlerVersion &&
         heartbeat_before != heartbeat_after;
}

std::optional<program::FlashFindings> ReadFindings(debuglink::DebugLink& link) {
  std::uint32_t state = 0;
  if (!ReadTableWord(link, trap_layout::TableFindings, state)) return std::nullopt;
  if (state != kFindingsReady && state != kFindingsNoFlash) return std::nullopt;
  program::FlashFindings f;
  f.usable = state == kFindingsReady;
  std::uint32_t cfi = 0;
  const std::array<std::pair<std::uint32_t, std::uint32_t*>, 10> words{{
      {trap_layout::TableCommandSet, &f.command_set},
      {trap_layout::TableCfi, &cfi},
      {trap_layout::TableBusWidth, &f.bus_width},
      {trap_layout::TableChipSize, &f.chip_size},
      {trap_layout::TableMaker, &f.maker},
      {trap_layout::TableDevice, &f.device},
      {trap_layout::TableBlockCount, &f.block_count},
      {trap_layout::TableRegionCount, &f.region_count},
      {trap_layout::TableEraseTimeoutMs, &f.erase_timeout_ms},
      {trap_layout::TableProgramTimeoutUs, &f.program_timeout_us},
  }};
  for (const auto& [offset, into] : words)
    if (!ReadTableWord(link, offset, *into)) return std::nullopt;
  f.cfi = cfi != 0;
  if (!f.usable) return f;
  for (std::uint32_t r = 0; r < kRegionSlots && r < f.region_count; ++r) {
    const std::uint32_t at = trap_layout::TableRegions + r * kRegionWords * kWordBytes;
    program::EraseRegion& region = f.regions[r];
    if (!ReadTableWord(link, at, region.start) ||
        !ReadTableWord(link, at + kWordBytes, region.block_size) ||
        !ReadTableWord(link, at + 2 * kWordBytes, region.blocks))
      return std::nullopt;
  }
  return f;
}

HandlerLook LookAtHandler(debuglink::DebugLink& link) {
  HandlerLook look;
  // Any other trap handler, or none, costs one read: the identity is proved only when a read
  // shows it, or on a link that has shown noise, where one read proves nothing either way.
  const std::uint32_t identity_at = HandlerTableAddress(trap_layout::TableIdentity);
  std::uint32_t identity = 0;
  std::uint32_t version = 0;
  if (!debuglink::ReadWordAgainOnFailure(link, identity_at, identity)) return look;
  if ((identity == kHandlerIdentity || link.NoiseSeen()) &&
      !debuglink::ReadWordConfirmed(link, identity_at, identity))
    return look;
  if (identity != kHandlerIdentity || !ReadTableWord(link, trap_layout::TableVersion, version))
    return look;
  // The heartbeat moves: two single reads, never two that must agree.
  std::uint32_t before = 0;
  std::uint32_t after = 0;
  const std::uint32_t heartbeat = HandlerTableAddress(trap_layout::TableHeartbeat);
  if (!debuglink::ReadWordAgainOnFailure(link, heartbeat, before) ||
      !debuglink::ReadWordAgainOnFailure(link, heartbeat, after) ||
      !HandlerIsOurs(identity, version, before, after))
    return look;
  std::uint32_t state = 0;
  if (!ReadTableWord(link, trap_layout::TableState, state)) return look;
  look.ours = true;
  look.version = version;
  look.busy = state == kHandlerStateBusy;
  if (!look.busy) return look;
  std::uint32_t wptr = 0;
  if (debuglink::ReadWordConfirmed(link, kTrapWptrAddress, wptr) && TrapWptrPlausible(wptr)) {
    if (!debuglink::ReadWordConfirmed(link, wptr + TrapMailbox::Command, look.command_word))
      look.command_word = 0;
    if (!debuglink::ReadWordAgainOnFailure(link, wptr + TrapMailbox::Progress, look.progress))
      look.progress = 0;
  }
  return look;
}

}  // namespace board
