// The one line in English on stderr that says what a command that succeeded did, for the
// person at the bench and for the script that called us: the log keeps the window's words.
#pragma once

#include <cstdint>
#include <string>

#include "cli/commands.h"
#include "program/choices.h"
#include "program/command.h"

namespace cli {

// What a result line may name besides the outcome itself.
struct ResultContext {
  CommandId id = CommandId::kDetect;
  std::string file;               // the command's argument
  bool stream = false;            // that argument is "-", a standard stream
  bool verified = false;          // write: the read-back ran and matched
  double seconds = 0;             // how long the command took
  std::string trap_image;         // connect: what was loaded, as -v names it
  std::uint32_t trap_length = 0;  // and its size
  program::FlashWindow window;    // the --size window
};

// E.g. "write: 1258291 bytes written (204 of 512 pieces all 0xFF, not sent) and verified in
// 3.1 s", without the program's name. Only for an outcome that is kDone.
std::string ResultLine(const program::Outcome& outcome, const ResultContext& context);

}  // namespace cli
