#include "cli/commands.h"

#include <array>
#include <cstring>

#include "flash/flash_read.h"

namespace cli {
namespace {

// A new command is one more row here; the parser and the usage text follow the table.
constexpr std::array kCommands = {
    CommandEntry{"read", 1, "FILE", "read the whole flash window into FILE", &flash::ReadFlash},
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
