// The commands the front end can run, one row each: the word that names it, what it takes,
// and the command code it runs, which is the window's own. What a row says it takes is what
// the front end checks before the board is touched.
#pragma once

#include <span>

#include "program/command.h"
#include "program/program_state.h"
#include "program/user_interface.h"

namespace cli {

enum class CommandId : std::uint8_t {
  kDetect,
  kConnect,
  kErase,
  kWrite,
  kRead,
  kVerify,
  kBlankCheck,
};

// What the command's one argument is.
enum class FileRole : std::uint8_t {
  kNone,   // it takes no argument
  kImage,  // an image it reads: a regular file, or "-" for standard input
  kDump,   // where its dump goes: a file, a character device or pipe, or "-" for standard output
};

// What the command line gives a command.
struct RunArgs {
  program::CommandArgs args;
  bool read_back = true;  // write: read the range back and compare it with the file
};

// How a command ran: its outcome, and whether that is the write's read-back.
struct Ran {
  program::Outcome outcome;
  bool read_back = false;
};

struct CommandEntry {
  CommandId id;
  const char* name;           // as typed on the command line
  FileRole file;              // its argument, if it takes one
  const char* argument_name;  // for the usage text, e.g. "FILE"; empty when none
  bool needs_trap_image;      // it loads the trap handler's image
  const char* summary;        // one line for the usage text
  Ran (*run)(program::ProgramState& state, program::UserInterface& ui, const RunArgs& args);

  int ArgumentCount() const { return file == FileRole::kNone ? 0 : 1; }
};

// Every command, in the order the usage text lists them.
std::span<const CommandEntry> Commands();

// The row named `name`, or null when there is none.
const CommandEntry* FindCommand(const char* name);

}  // namespace cli
