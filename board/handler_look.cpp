#include "board/handler_look.h"

#include <algorithm>
#include <array>
#include <vector>

#include "board/handler_table.h"
#include "board/trap_interface.h"
#include "link/single_reads.h"

namespace board {
namespace {

bool ReadTableWord(debuglink::DebugLink& link, std::uint32_t offset, std::uint32_t& word) {
  return debuglink::ReadWordConfirmed(link, HandlerTableAddress(offset), word);
}

// The findings' words, wherever the handler keeps them in its table.
constexpr std::array kFindingsWords{
    trap_layout::TableFindings,
    trap_layout::TableCommandSet,
    trap_layout::TableCfi,
    trap_layout::TableBusWidth,
    trap_layout::TableChipSize,
    trap_layout::TableMaker,
    trap_layout::TableDevice,
    trap_layout::TableBlockCount,
    trap_layout::TableRegionCount,
    trap_layout::TableRegions,
    trap_layout::TableEraseTimeoutMs,
    trap_layout::TableProgramTimeoutUs,
};
constexpr std::uint32_t kFindingsFirst =
    *std::min_element(kFindingsWords.begin(), kFindingsWords.end());
constexpr std::uint32_t kFindingsEnd =
    std::max(*std::max_element(kFindingsWords.begin(), kFindingsWords.end()) + kWordBytes,
             trap_layout::TableRegions + kRegionSlots * kRegionWords * kWordBytes);

// The table's words from `first` up to `end` (offsets), each believed on two whole reads that
// agree, in as few block reads as the board's replies allow: a word read costs a whole reply.
class TableSpan {
 public:
  TableSpan(std::uint32_t first, std::uint32_t end)
      : first_(first), words_((end - first) / kWordBytes) {}

  bool Read(debuglink::DebugLink& link) {
    std::array<std::uint8_t, debuglink::kMaxBlock> block{};
    for (std::size_t done = 0; done < words_.size();) {
      const std::uint32_t at =
          HandlerTableAddress(first_ + static_cast<std::uint32_t>(done) * kWordBytes);
      const std::int32_t got = debuglink::ReadBlockConfirmed(link, at, block.data());
      if (got < static_cast<std::int32_t>(kWordBytes)) return false;
      const std::size_t n =
          std::min(static_cast<std::size_t>(got) / kWordBytes, words_.size() - done);
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* b = block.data() + i * kWordBytes;
        words_[done + i] =
            static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
            static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
      }
      done += n;
    }
    return true;
  }
  std::uint32_t At(std::uint32_t offset) const { return words_[(offset - first_) / kWordBytes]; }

 private:
  std::uint32_t first_;
  std::vector<std::uint32_t> words_;
};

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
  TableSpan table(kFindingsFirst, kFindingsEnd);
  if (!table.Read(link) || table.At(trap_layout::TableFindings) != state) return std::nullopt;
  program::FlashFindings f;
  f.usable = state == kFindingsReady;
  f.command_set = table.At(trap_layout::TableCommandSet);
  f.cfi = table.At(trap_layout::TableCfi) != 0;
  f.bus_width = table.At(trap_layout::TableBusWidth);
  f.chip_size = table.At(trap_layout::TableChipSize);
  f.maker = table.At(trap_layout::TableMaker);
  f.device = table.At(trap_layout::TableDevice);
  f.block_count = table.At(trap_layout::TableBlockCount);
  f.region_count = table.At(trap_layout::TableRegionCount);
  f.erase_timeout_ms = table.At(trap_layout::TableEraseTimeoutMs);
  f.program_timeout_us = table.At(trap_layout::TableProgramTimeoutUs);
  if (!f.usable) return f;
  for (std::uint32_t r = 0; r < kRegionSlots && r < f.region_count; ++r) {
    const std::uint32_t at = trap_layout::TableRegions + r * kRegionWords * kWordBytes;
    f.regions[r] = {table.At(at), table.At(at + kWordBytes), table.At(at + 2 * kWordBytes)};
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
