// The one line in English on stderr that says what a command that succeeded did, for the
// person at the bench and for the script that called us, and the notes an outcome may carry
// beside its result or its reason: the log keeps the window's words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/command_context.h"
#include "program/command.h"
#include "program/flash_findings.h"

namespace cli {

// The notes a command's outcome may carry, beside its result or its reason:
// "N of M pieces were all 0xFF and not sent (--no-skip sends them)" for a write that left
// pieces out; empty when it left none out.
std::string SkippedPiecesNote(const program::Outcome& outcome);
// The warning for a 2 MB read whose halves are the same bytes; empty for any other outcome.
std::string MirroredHalvesNote(const program::Outcome& outcome);
// The warning for a command of the 1 MB window over a chip that answers below it.
std::string LooksLike2MbNote(const char* command);

// "N of M blocks read again (...)" for a command whose read loop got to its verdict; empty for
// one that read no flash blocks.
std::string ReadAgainNote(const program::Outcome& outcome);

// Whether our own trap handler runs, as connect's line and -v say it: "Zelvok Jtag's own
// handler, version 1, runs", that it is not (no live identity), or that --exact did not look.
std::string HandlerWords(const CommandContext& context);

// What our handler found of the flash, e.g. "flash: CFI command set 0002 (AMD/JEDEC), x16,
// 2 MB, 35 erase blocks, maker 01 device 22C4"; for a chip it does not know, only its IDs.
std::string FlashNote(const program::FlashFindings& findings);
// "2 MB", "512 KB", or bytes for a size of neither.
std::string SizeWords(std::uint64_t bytes);
// "maker 01 device 22C4": two hex digits for an ID that fits a byte, four for a 16-bit one.
std::string ChipIds(const program::FlashFindings& findings);
// The warning for a chip larger than the window; empty for any other.
std::string ChipLargerNote(const program::FlashFindings& findings,
                           const program::FlashWindow& window);

// E.g. "write: 1258291 bytes written (204 of 512 pieces all 0xFF, not sent) and verified in
// 3.1 s, SHA-256 " and 64 hex digits, without the program's name; read, write and verify end
// with the SHA-256 of their bytes. Only for an outcome that is kDone.
std::string ResultLine(const program::Outcome& outcome, const CommandContext& context);

}  // namespace cli
