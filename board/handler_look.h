// The look at the trap handler that every command on the checked link takes first: is our own
// handler running, is it busy, and what did it find of the flash. A host believes that our
// handler runs only when the running handler has written its identity and version into its
// table and its heartbeat moves between two reads: the file holds zeros there, so a board that
// acts commands out without running code, or a stopped CPU, is never taken for ours. The exact
// link never looks: it keeps the reference commands' accesses.
#pragma once

#include <cstdint>
#include <optional>

#include "link/debug_link.h"
#include "program/flash_findings.h"

namespace board {

// The identity rule on what was read: the identity, the version, and the heartbeat at two
// reads, one after the other.
bool HandlerIsOurs(std::uint32_t identity, std::uint32_t version, std::uint32_t heartbeat_before,
                   std::uint32_t heartbeat_after);

struct HandlerLook {
  bool ours = false;          // the identity rule held
  std::uint32_t version = 0;  // its version, when ours
  bool busy = false;          // ours, and its state word says a command is under way
  // When busy: the mailbox's command word (which command) and its progress word; 0 when they
  // could not be read.
  std::uint32_t command_word = 0;
  std::uint32_t progress = 0;
};

// Reads the handler's identity (one read when it is not ours, on a quiet link) and version,
// each believed on two reads that agree, then, only when they are ours, the heartbeat twice, the
// state word and, when busy, the mailbox at the workspace pointer. A read that fails makes it
// not ours: the command then goes on as with any other trap handler.
HandlerLook LookAtHandler(debuglink::DebugLink& link);

// The findings from the handler's table, each word believed on two reads that agree: nothing
// when the findings are not ready or a read failed; `usable` false after a probe that found no
// flash it knows (the IDs are then all there is).
std::optional<program::FlashFindings> ReadFindings(debuglink::DebugLink& link);

}  // namespace board
