// The commands the front end can run, one row each: the word that names it, how many
// arguments follow it, and the command code it runs, which is the window's own.
#pragma once

#include <span>

#include "target/command.h"
#include "target/program_state.h"

namespace cli {

// What the command line gives a command.
struct RunArgs {
  target::CommandArgs args;
  bool read_back = true;  // write: read the range back and compare it with the file
};

// How a command ran: its outcome, and whether that is the write's read-back.
struct Ran {
  target::Outcome outcome;
  bool read_back = false;
};

struct CommandEntry {
  const char* name;           // as typed on the command line
  int argument_count;         // words taken after the name
  const char* argument_name;  // for the usage text, e.g. "FILE"; empty when none
  bool takes_stream;          // "-" may stand for the file: the standard stream
  bool stream_is_output;      // that stream is stdout (a dump), else stdin (an image)
  const char* summary;        // one line for the usage text
  Ran (*run)(target::ProgramState& state, target::UserInterface& ui, const RunArgs& args);
};

// Every command, in the order the usage text lists them.
std::span<const CommandEntry> Commands();

// The row named `name`, or null when there is none.
const CommandEntry* FindCommand(const char* name);

}  // namespace cli
