#include "board/handler_wait.h"

#include "board/trap_command.h"
#include "link/single_reads.h"

namespace board {
namespace {

// The command word, read as the completion wait reads it: a word that ends the wait is
// believed on a noisy link only when two more reads give it too.
bool ReadCommandWordOnce(debuglink::DebugLink& link, std::uint32_t at, std::uint32_t command,
                         std::uint32_t& word, CommandWordReading& reading) {
  if (!debuglink::ReadWordAgainOnFailure(link, at, word)) return false;
  reading = ReadCommandWord(word, command, TrapWords::kOurHandler);
  const bool ends = reading.says == WordSays::kDone || reading.says == WordSays::kFailed;
  if (ends && link.NoiseSeen()) {
    if (!debuglink::ReadWordConfirmed(link, at, word)) return false;
    reading = ReadCommandWord(word, command, TrapWords::kOurHandler);
  }
  return true;
}

}  // namespace

HandlerWaitResult WaitOurHandler(debuglink::DebugLink& link, jtag::TickSource& ticks,
                                 std::uint32_t wptr, std::uint32_t command,
                                 const HandlerWaitBounds& bounds,
                                 const std::function<void(std::uint32_t progress)>& on_progress,
                                 const std::function<bool()>& stop) {
  HandlerWaitResult result;
  bool progress_known = false;
  std::uint32_t moved_at = ticks.NowMs();
  std::uint32_t progress_read_at = moved_at;
  for (;;) {
    if (stop && stop()) {
      result.end = HandlerEnd::kStopped;
      return result;
    }
    CommandWordReading reading;
    if (!ReadCommandWordOnce(link, wptr + TrapMailbox::Command, command, result.status, reading)) {
      result.end = HandlerEnd::kLinkDropped;
      return result;
    }
    if (reading.says == WordSays::kDone) {
      result.end = HandlerEnd::kDone;
      return result;
    }
    if (reading.says == WordSays::kFailed) {
      result.end = HandlerEnd::kFailed;
      result.cause = reading.cause;
      // Where it failed decides what the user is told: believed on two reads.
      if (!debuglink::ReadWordConfirmed(link, wptr + TrapMailbox::FailAddress, result.fail_address))
        result.end = HandlerEnd::kLinkDropped;
      return result;
    }
    // The command word may read the command itself all along: the link stores a word byte by
    // byte, and its last bytes can land over the busy word of a handler that took the command
    // as soon as its low bytes made it. The progress word tells all the same. Its first reading
    // may still be the last command's count: only a change is this one's.
    std::uint32_t now = ticks.NowMs();
    std::uint32_t progress = result.progress;
    if (!progress_known || now - progress_read_at >= bounds.progress_ms) {
      if (!debuglink::ReadWordAgainOnFailure(link, wptr + TrapMailbox::Progress, progress)) {
        result.end = HandlerEnd::kLinkDropped;
        return result;
      }
      progress_read_at = now = ticks.NowMs();
    }
    if (!progress_known) {
      progress_known = true;
      result.progress = progress;
    } else if (progress != result.progress) {
      result.progress = progress;
      moved_at = now;
      if (on_progress) on_progress(progress);
    }
    // The tick counter wraps: differences stay right across it.
    result.still_ms = now - moved_at;
    if (result.still_ms > bounds.stall_ms) {
      result.end = HandlerEnd::kStalled;
      return result;
    }
    ticks.SleepMs(bounds.interval_ms);
  }
}

}  // namespace board
