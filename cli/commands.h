// The commands the front end can run, one row each: the word that names it, how many
// arguments follow it, and the command code it runs, which is the window's own.
#pragma once

#include <span>

#include "target/program_state.h"

namespace cli {

// What the progress line of a command counts its bytes against.
enum class ProgressTotal {
  kNone,    // the command shows no progress
  kWindow,  // the flash window of the chosen capacity
  kFile,    // the size of the command's file
};

struct CommandEntry {
  const char* name;           // as typed on the command line
  int argument_count;         // words taken after the name
  const char* argument_name;  // for the usage text, e.g. "FILE"; empty when none
  const char* summary;        // one line for the usage text
  // The command as the window runs it; the file it asks for is the first argument.
  target::CommandResult (*run)(target::ProgramState& state, target::UserInterface& ui);
  ProgressTotal progress;
};

// Every command, in the order the usage text lists them.
std::span<const CommandEntry> Commands();

// The row named `name`, or null when there is none.
const CommandEntry* FindCommand(const char* name);

}  // namespace cli
