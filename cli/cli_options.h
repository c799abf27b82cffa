// The command line of zelvok-jtag-cli:
//   zelvok-jtag-cli [OPTION]... COMMAND...
// Options may stand anywhere, as getopt takes them ("--" ends them); the commands run in the
// order given, like clicks in the window. Every option is a row of one table, from which the
// parser, the usage text and the man page's option list are all made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "program/board_facts.h"

namespace cli {

inline constexpr const char* kProgramName = "zelvok-jtag-cli";
// The word for the standard stream: read's dump goes to stdout, write's and verify's image
// comes from stdin.
inline constexpr const char* kStandardStream = "-";

// The window's two radio groups, with the window's defaults.
enum class PortChoice { kLpt1, kLpt2 };
using CapacityChoice = program::Capacity;

// What the simulated board does wrong, for tests and demonstrations.
enum class SimFault {
  kNone,
  kStuck0,  // no board on the cable: TDO reads 0
  kStuck1,  // TDO held high
};

// Block sizes a simulated board may answer a block read with.
inline constexpr int kSimBlockSizes[] = {256, 252, 64, 4};
constexpr int kSimDefaultBlock = 256;

// How long the simulated flash chip is busy programming and erasing.
enum class SimTiming {
  kFast,     // microseconds: what the tests use
  kTypical,  // the data sheets' typical times: a 2 MB erase takes tens of seconds
};

constexpr std::uint32_t kSimMaxBitErrors = 1000000;  // per million: every bit inverted
constexpr std::uint64_t kSimDefaultErrorSeed = 1;

struct SimOptions {
  int block_size = kSimDefaultBlock;
  SimFault fault = SimFault::kNone;
  std::uint32_t tdo_errors_per_million = 0;  // TDO bit errors of a noisy cable; 0: none
  std::uint64_t tdo_error_seed = kSimDefaultErrorSeed;
  std::uint32_t tdi_errors_per_billion = 0;  // TDI bit errors: the board receives wrong bits
  std::uint64_t tdi_error_seed = kSimDefaultErrorSeed;
  std::optional<std::string> state_file;  // the board is loaded from it and saved to it
  std::string flash_chip;                 // --sim-flash: a model's name; empty: the default
  SimTiming timing = SimTiming::kFast;
  std::optional<std::uint32_t> stuck_cell;   // a flash address whose word never programs
  std::optional<std::uint32_t> stuck_block;  // a flash address whose block never erases
};

struct CommandCall {
  const CommandEntry* command = nullptr;
  std::vector<std::string> arguments;  // exactly command->ArgumentCount() words
};

struct CliOptions {
  bool simulate = false;  // the simulated board on LPT1 instead of the real ports
  PortChoice port = PortChoice::kLpt1;
  CapacityChoice capacity = CapacityChoice::k1Mb;
  std::optional<std::string> trap_path;  // --trap: this file instead of the search for trap.bin
  bool read_back = true;                 // write reads the range back and compares it
  bool skip_erased_pieces = true;        // write leaves out pieces that are all 0xFF
  bool verbose = false;                  // the trap image and the way to the port on stderr
  bool quiet = false;                    // nothing on success; reasons stay on stderr
  bool progress = true;                  // the progress line, when stderr is a terminal
  int poll_limit = program::kDefaultTrapPollLimit;  // status reads a trap completion is given
  bool exact = false;                               // the reference link: full drains, single reads
  SimOptions sim;                                   // only with simulate
  std::vector<CommandCall> commands;                // never empty in a kRun result
  // --offset, --length: read, verify and blank-check cover only that part of the window.
  std::optional<std::uint32_t> region_offset;
  std::optional<std::uint32_t> region_length;
};

struct ParsedLine {
  enum class Kind {
    kRun,         // options holds what to do
    kHelp,        // --help: print the usage text and succeed
    kVersion,     // --version: print the program's name and version and succeed
    kListPorts,   // --list-ports: list the PC's ports and succeed
    kUsageError,  // error names what is wrong; nothing may run
  };
  Kind kind = Kind::kUsageError;
  CliOptions options;
  std::string error;
};

// Parses the words after the program name, with getopt_long (which it resets). Never fails in
// any other way than kUsageError: unknown or ambiguous options, bad values, missing arguments,
// `-` for a command that has no stream, no command. An action (--help, --version,
// --list-ports) wins over everything but an error before it.
ParsedLine ParseCommandLine(const std::vector<std::string>& args);

// True when the log must leave stdout free: a command writes its dump there.
bool DumpsToStdout(const CliOptions& options);

// "zelvok-jtag-cli " and the version, with a newline.
std::string VersionText();

}  // namespace cli
