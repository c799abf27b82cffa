#include "flash/block_reader.h"

#include <algorithm>

#include "jtag/hex8.h"

namespace flash {

ReadEnd ReadBlocks(target::ProgramState& state, target::UserInterface& ui, std::uint32_t base,
                   std::uint32_t length, std::uint8_t* buffer, std::uint32_t& offset,
                   const BlockCheck& check) {
  offset = 0;
  std::int32_t last = 1;
  bool go_on = true;
  while (offset < length && last > 0 && go_on) {
    // Between two block reads the link is idle: the one safe place to stop.
    if (ui.StopRequested()) return ReadEnd::kStopped;
    const std::uint32_t start = offset;
    last = state.link.PeekBlock(base + offset, buffer + offset);
    offset += static_cast<std::uint32_t>(last);
    if (offset % kDisplayEvery == 0) {
      ui.SetAddressDisplay(jtag::Hex8(base + offset));
      ui.ProcessPendingEvents();
    }
    if (last <= 0) break;
    ui.ReportProgress(std::min(offset, length), length);
    if (check) go_on = check(start, static_cast<std::uint32_t>(last));
  }
  return last > 0 ? ReadEnd::kComplete : ReadEnd::kFailed;
}

std::vector<std::uint8_t> FirstBlock(const std::uint8_t* buffer, std::uint32_t read) {
  const std::uint32_t n = std::min<std::uint32_t>(read, debuglink::kMaxBlock);
  return std::vector<std::uint8_t>(buffer, buffer + n);
}

}  // namespace flash
