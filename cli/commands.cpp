#include "cli/commands.h"

#include <array>
#include <cstring>

#include "flash/flash_erase.h"
#include "flash/flash_read.h"
#include "flash/flash_verify.h"
#include "flash/flash_write.h"
#include "target/connect.h"
#include "target/detect.h"

namespace cli {
namespace {

using target::Outcome;
using target::ProgramState;
using target::UserInterface;

template <Outcome (*Command)(ProgramState&, UserInterface&, const target::CommandArgs&)>
Ran Plain(ProgramState& state, UserInterface& ui, const RunArgs& run) {
  return {Command(state, ui, run.args), false};
}

// NOR programming only clears bits: over flash that was not erased, every piece completes and
// the chip still holds neither the old content nor the image. Only reading it back proves it.
Ran WriteAndReadBack(ProgramState& state, UserInterface& ui, const RunArgs& run) {
  const Outcome written = flash::WriteFlash(state, ui, run.args);
  if (!written.Done() || !run.read_back) return {written, false};
  Outcome proved = flash::VerifyFlash(state, ui, run.args);
  proved.pieces = written.pieces;
  proved.pieces_skipped = written.pieces_skipped;
  return {proved, true};
}

// A new command is one more row here; the parser and the usage text follow the table.
constexpr std::array kCommands = {
    CommandEntry{"detect", 0, "", false, false,
                 "look at the cable and the board: IDCODE and CPU, nothing changed",
                 &Plain<&target::Detect>},
    CommandEntry{"connect", 0, "", false, false,
                 "halt the CPU, load trap.bin and start the trap handler (before erase, write)",
                 &Plain<&target::Connect>},
    CommandEntry{"erase", 0, "", false, false, "erase the flash window through the trap handler",
                 &Plain<&flash::EraseFlash>},
    CommandEntry{"write", 1, "FILE", true, false,
                 "program FILE (- for stdin) from the window's base, then read it back",
                 &WriteAndReadBack},
    CommandEntry{"read", 1, "FILE", true, true,
                 "read the whole flash window into FILE (- for stdout)", &Plain<&flash::ReadFlash>},
    CommandEntry{"verify", 1, "FILE", true, false,
                 "compare the flash from the window's base with FILE (- for stdin)",
                 &Plain<&flash::VerifyFlash>},
    CommandEntry{"blank-check", 0, "", false, false, "check that the whole flash window reads 0xFF",
                 &Plain<&flash::BlankCheckFlash>},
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
