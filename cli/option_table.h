// The option table, one row per option: the parser (cli_options.cpp), the usage text and the
// man page's option list (help_text.cpp) are all made from it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/cli_options.h"

namespace cli {

using Apply = bool (*)(ParsedLine& line, std::string_view value);

enum class Group {
  kGeneral,     // any run
  kSimulation,  // meaningful only together with --simulate
  kAction,      // does one thing and exits: help, version, the port listing
};

struct OptionEntry {
  const char* name;        // with its leading dashes
  const char* short_name;  // "-v", or null
  const char* value_text;  // the values it takes, for the usage text; null for a flag
  Group group;
  // One line for the usage text, and what the man page says besides (or null). Numbers that
  // are the program's own stand as {piece}, {polls} and {blocks}: see WithNumbers.
  const char* help;
  const char* more;
  Apply apply;  // false when the value is not one it takes
};

// `text` with the program's own numbers put in: {window1m} and {window2m} the flash windows,
// {piece} the bytes of a write's piece, {polls} the status reads a trap command is given by
// default, {blocks} the block sizes a simulated board can answer with, {block} the one it
// answers with by default.
std::string WithNumbers(std::string_view text);

// Every row, in the order --help shows them.
std::span<const OptionEntry> OptionTable();

}  // namespace cli
