// The wait for a command of our own handler. The handler says in the command word how the
// command ends and counts its work in the progress word, so the host waits for as long as the
// progress moves, not for a fixed number of reads: it reads at an interval, asleep in between
// (the tick source's sleep), and gives up only when the progress stood still longer than the
// chip may take for one step.
#pragma once

#include <cstdint>
#include <functional>

#include "board/handler_table.h"
#include "jtag/tick_source.h"
#include "link/debug_link.h"

namespace board {

struct HandlerWaitBounds {
  std::uint32_t interval_ms = 0;  // asleep between two passes
  std::uint32_t stall_ms = 0;     // the longest the progress word may stand still
  // The progress word is read at the first pass, then at a pass this long after the last
  // reading (0: at every pass): a command that ends within it costs no reads of it.
  std::uint32_t progress_ms = 0;
};

enum class HandlerEnd : std::uint8_t {
  kDone,         // the handler's done word for the command
  kFailed,       // its failure word: `cause`, and `fail_address` (two reads that agree)
  kStalled,      // the progress word stood still for longer than the bound
  kLinkDropped,  // a read failed, and its reads again with it
  kStopped,      // the user asked, between two passes; the command may still run
};

struct HandlerWaitResult {
  HandlerEnd end = HandlerEnd::kStalled;
  std::uint32_t status = 0;    // the command word's last reading
  std::uint32_t progress = 0;  // the progress word's last reading
  HandlerCause cause = HandlerCause::kNone;
  std::uint32_t fail_address = 0;
  std::uint32_t still_ms = 0;  // kStalled: how long the progress stood still
};

// Waits for `command`, given at `wptr`. Each pass reads the command word (a failed read read
// again; once the link has shown noise, an end believed only on two reads that agree) and, while
// it ends nothing, the progress word as `bounds.progress_ms` says, which goes to `on_progress`
// each time it changed since the first reading (which may be the last command's); then it
// sleeps `bounds.interval_ms`. Ends
// as HandlerEnd says; `stop`, asked before each pass, ends it kStopped.
HandlerWaitResult WaitOurHandler(
    debuglink::DebugLink& link, jtag::TickSource& ticks, std::uint32_t wptr, std::uint32_t command,
    const HandlerWaitBounds& bounds,
    const std::function<void(std::uint32_t progress)>& on_progress = {},
    const std::function<bool()>& stop = {});

}  // namespace board
