#include "cli/commands.h"

#include <array>
#include <cstring>

#include "flash/flash_erase.h"
#include "flash/flash_read.h"
#include "flash/flash_verify.h"
#include "flash/flash_write.h"
#include "target/connect.h"

namespace cli {
namespace {

// A new command is one more row here; the parser and the usage text follow the table.
constexpr std::array kCommands = {
    CommandEntry{"connect", 0, "",
                 "halt the CPU, load trap.bin and start the trap handler (before erase, write)",
                 &target::Connect, ProgressTotal::kNone},
    CommandEntry{"erase", 0, "", "erase the flash window through the trap handler",
                 &flash::EraseFlash, ProgressTotal::kNone},
    CommandEntry{"write", 1, "FILE", "program FILE into the flash from the window's base",
                 &flash::WriteFlash, ProgressTotal::kFile},
    CommandEntry{"read", 1, "FILE", "read the whole flash window into FILE", &flash::ReadFlash,
                 ProgressTotal::kWindow},
    CommandEntry{"verify", 1, "FILE", "compare the flash from the window's base with FILE",
                 &flash::VerifyFlash, ProgressTotal::kFile},
    CommandEntry{"blank-check", 0, "", "check that the whole flash window reads 0xFF",
                 &flash::BlankCheckFlash, ProgressTotal::kWindow},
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
