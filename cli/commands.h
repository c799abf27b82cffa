// The commands the front end can run, one row each: the word that names it and what it takes.
// Each runs as the window runs it (flash::RunCommand). What a row says it takes is what the
// front end checks before the board is touched.
#pragma once

#include <span>

#include "program/step_plan.h"

namespace cli {

// The commands as the program core tells them apart: the one place that chooses their steps.
using CommandId = program::CommandKind;

// What the command's one argument is.
enum class FileRole : std::uint8_t {
  kNone,   // it takes no argument
  kImage,  // an image it reads: a regular file, or "-" for standard input
  kDump,   // where its dump goes: a file, a character device or pipe, or "-" for standard output
};

struct CommandEntry {
  CommandId id;
  const char* name;           // as typed on the command line
  FileRole file;              // its argument, if it takes one
  const char* argument_name;  // for the usage text, e.g. "FILE"; empty when none
  bool needs_trap_image;      // it loads the trap handler's image
  const char* summary;        // one line for the usage text

  int ArgumentCount() const { return file == FileRole::kNone ? 0 : 1; }
};

// Every command, in the order the usage text lists them.
std::span<const CommandEntry> Commands();

// The row named `name`, or null when there is none.
const CommandEntry* FindCommand(const char* name);

}  // namespace cli
