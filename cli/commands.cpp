#include "cli/commands.h"

#include <array>
#include <cstring>

#include "board/connect.h"
#include "board/detect.h"
#include "flash/flash_erase.h"
#include "flash/flash_read.h"
#include "flash/flash_verify.h"
#include "flash/flash_write.h"
namespace cli {
namespace {

// A new command is one more row here; the parser and the usage text follow the table.
constexpr std::array kCommands = {
    CommandEntry{CommandId::kDetect, "detect", FileRole::kNone, "", false,
                 "look at the cable and the board: IDCODE and CPU, nothing changed"},
    CommandEntry{CommandId::kConnect, "connect", FileRole::kNone, "", true,
                 "halt the CPU, load trap.bin and start the trap handler (before erase, write)"},
    CommandEntry{CommandId::kErase, "erase", FileRole::kNone, "", false,
                 "erase the flash window through the trap handler"},
    CommandEntry{CommandId::kWrite, "write", FileRole::kImage, "FILE", false,
                 "program FILE (- for stdin) from the window's base, then read it back"},
    CommandEntry{CommandId::kRead, "read", FileRole::kDump, "FILE", false,
                 "read the flash window, or the part --offset and --length name, into FILE (- "
                 "for stdout)"},
    CommandEntry{CommandId::kVerify, "verify", FileRole::kImage, "FILE", false,
                 "compare the flash from the window's base (or --offset) with FILE (- for stdin)"},
    CommandEntry{CommandId::kBlankCheck, "blank-check", FileRole::kNone, "", false,
                 "check that the flash window (or its part, --offset, --length) reads 0xFF"},
};

}  // namespace

std::span<const CommandEntry> Commands() {
  return kCommands;
}

const CommandEntry* FindCommand(const char* name) {
  for (const CommandEntry& entry : kCommands)
    if (std::strcmp(entry.name, name) == 0) return &entry;
  return nullptr;
}

}  // namespace cli
