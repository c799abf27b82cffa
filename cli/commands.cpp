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

using program::Outcome;
using program::ProgramState;
using program::UserInterface;

template <Outcome (*Command)(ProgramState&, UserInterface&, const program::CommandArgs&)>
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
    CommandEntry{CommandId::kDetect, "detect", FileRole::kNone, "", false,
                 "look at the cable and the board: IDCODE and CPU, nothing changed",
                 &Plain<&board::Detect>},
    CommandEntry{CommandId::kConnect, "connect", FileRole::kNone, "", true,
                 "halt the CPU, load trap.bin and start the trap handler (before erase, write)",
                 &Plain<&board::Connect>},
    CommandEntry{CommandId::kErase, "erase", FileRole::kNone, "", false,
                 "erase the flash window through the trap handler", &Plain<&flash::EraseFlash>},
    CommandEntry{CommandId::kWrite, "write", FileRole::kImage, "FILE", false,
                 "program FILE (- for stdin) from the window's base, then read it back",
                 &WriteAndReadBack},
    CommandEntry{CommandId::kRead, "read", FileRole::kDump, "FILE", false,
                 "read the whole flash window into FILE (- for stdout)", &Plain<&flash::ReadFlash>},
    CommandEntry{CommandId::kVerify, "verify", FileRole::kImage, "FILE", false,
                 "compare the flash from the window's base with FILE (- for stdin)",
                 &Plain<&flash::VerifyFlash>},
    CommandEntry{CommandId::kBlankCheck, "blank-check", FileRole::kNone, "", false,
                 "check that the whole flash window reads 0xFF", &Plain<&flash::BlankCheckFlash>},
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
