// What a command's result line, its reason and its notes may name besides its outcome: one
// context, filled in by the run for the command that ran.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "program/board_facts.h"
#include "program/flash_findings.h"

namespace cli {

struct CommandContext {
  const char* command = "";           // the command's word on the command line
  CommandId id = CommandId::kDetect;  // and which command that is
  std::string file;                   // the command's argument
  bool stream = false;                // that argument is "-", a standard stream
  const char* port = "LPT1";          // the port the cable is on
  std::uint16_t port_base = 0;        // its data register
  int poll_limit = 0;                 // status reads a trap completion is given
  // write: its read-back ran; a failure then is the read-back's, a success was verified.
  bool read_back = false;
  int signal = 0;                   // for a stop: the signal that asked for it
  double seconds = 0;               // how long the command took
  std::string trap_image;           // connect: what was loaded, as -v names it
  std::uint32_t trap_length = 0;    // and its size
  program::FlashWindow window;      // the --size window
  std::uint32_t region_offset = 0;  // where in it the command began (--offset)
  // Read, verify, blank check: the part of the window they covered, when --offset or
  // --length named one.
  std::optional<program::FlashWindow> region;
  // The look at the trap handler that the checked link takes before each command (never the
  // exact link's): whether it was taken, whether our own handler runs, what it found.
  bool handler_looked = false;
  bool our_handler = false;
  std::optional<program::FlashFindings> findings;
};

}  // namespace cli
