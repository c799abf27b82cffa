#include "cli/cli_options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

#include "board/trap_interface.h"
#include "jtag/hex8.h"
#include "program/choices.h"

namespace cli {
namespace {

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

constexpr int kMinPollLimit = 1;
// getopt_long's code for the option in row i of the table: above every short option's char.
constexpr int kLongOptionBase = 0x100;
constexpr std::size_t kIndent = 2;       // before each row of the usage text
constexpr std::size_t kHelpColumn = 28;  // where a row's help begins
constexpr std::string_view kUsagePrefix = "Usage: ";

// `text` with the program's own numbers put in: {window1m} and {window2m} the flash windows,
// {piece} the bytes of a write's piece, {polls}
// the status reads a trap command is given by default, {blocks} the block sizes a simulated
// board can answer with, {block} the one it answers with by default.
std::string WithNumbers(std::string_view text) {
  std::string blocks;
  for (const int size : kSimBlockSizes)
    blocks += (blocks.empty() ? "" : "|") + std::to_string(size);
  const auto window = [](std::uint32_t base, std::uint32_t size) {
    return jtag::Hex8(base) + ".." + jtag::Hex8(base + size - 1);
  };
  const std::pair<std::string_view, std::string> numbers[] = {
      {"{window1m}", window(program::kFlashBase1Mb, program::kFlashSize1Mb)},
      {"{window2m}", window(program::kFlashBase2Mb, program::kFlashSize2Mb)},
      {"{piece}", std::to_string(board::kTrapBufferSize)},
      {"{polls}", std::to_string(program::kDefaultTrapPollLimit)},
      {"{blocks}", blocks},
      {"{block}", std::to_string(kSimDefaultBlock)},
  };
  std::string out(text);
  for (const auto& [placeholder, number] : numbers) {
    for (std::size_t at = 0; (at = out.find(placeholder, at)) != std::string::npos;
         at += number.size())
      out.replace(at, placeholder.size(), number);
  }
  return out;
}

template <ParsedLine::Kind kind>
bool Action(ParsedLine& line, std::string_view) {
  line.kind = kind;
  return true;
}

// Option values are words of the table's: taken in any case (LPT1, 2MB).
std::string Lower(std::string_view value) {
  std::string lower(value);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool ApplyPort(ParsedLine& line, std::string_view value) {
  const std::string v = Lower(value);
  if (v == "lpt1") line.options.port = PortChoice::kLpt1;
  if (v == "lpt2") line.options.port = PortChoice::kLpt2;
  return v == "lpt1" || v == "lpt2";
}

bool ApplySize(ParsedLine& line, std::string_view value) {
  // 1M and 2M, also as the window writes them (2MB), in any case.
  const std::string v = Lower(value);
  if (v == "1m" || v == "1mb") line.options.capacity = CapacityChoice::k1Mb;
  if (v == "2m" || v == "2mb") line.options.capacity = CapacityChoice::k2Mb;
  return v == "1m" || v == "1mb" || v == "2m" || v == "2mb";
}

bool ApplyFault(ParsedLine& line, std::string_view value) {
  const std::string v = Lower(value);
  if (v == "stuck0") line.options.sim.fault = SimFault::kStuck0;
  if (v == "stuck1") line.options.sim.fault = SimFault::kStuck1;
  return v == "stuck0" || v == "stuck1";
}

bool ApplyBlock(ParsedLine& line, std::string_view value) {
  for (int size : kSimBlockSizes) {
    if (value == std::to_string(size)) {
      line.options.sim.block_size = size;
      return true;
    }
  }
  return false;
}

bool ApplyPollLimit(ParsedLine& line, std::string_view value) {
  int limit = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), limit);
  if (error != std::errc() || end != value.data() + value.size() || limit < kMinPollLimit)
    return false;
  line.options.poll_limit = limit;
  return true;
}

// PPM or PPM,SEED: the simulated cable's TDO bit errors per million samples, and their seed.
bool ApplyTdoErrors(ParsedLine& line, std::string_view value) {
  constexpr char kSeedSeparator = ',';
  const std::size_t comma = value.find(kSeedSeparator);
  const std::string_view rate = value.substr(0, comma);
  std::uint32_t per_million = 0;
  const auto [rate_end, rate_error] =
      std::from_chars(rate.data(), rate.data() + rate.size(), per_million);
  if (rate_error != std::errc() || rate_end != rate.data() + rate.size() ||
      per_million > kSimMaxTdoErrors)
    return false;
  std::uint64_t seed = kSimDefaultErrorSeed;
  if (comma != std::string_view::npos) {
    const std::string_view text = value.substr(comma + 1);
    const auto [seed_end, seed_error] =
        std::from_chars(text.data(), text.data() + text.size(), seed);
    if (seed_error != std::errc() || seed_end != text.data() + text.size() || text.empty())
      return false;
  }
  line.options.sim.tdo_errors_per_million = per_million;
  line.options.sim.tdo_error_seed = seed;
  return true;
}

constexpr std::array kOptions = {
    OptionEntry{"--simulate", nullptr, nullptr, Group::kGeneral,
                "a simulated board on LPT1, nothing on LPT2, instead of the real ports",
                "The simulation brings its own stand-in for trap.bin, held in memory, so that "
                "connect works without one; a --trap image is loaded as it is, but the simulated "
                "board runs no code.",
                [](ParsedLine& l, std::string_view) {
                  l.options.simulate = true;
                  return true;
                }},
    OptionEntry{"--port", nullptr, "lpt1|lpt2", Group::kGeneral,
                "the port the cable is on (default lpt1)", "Only that port is opened.", &ApplyPort},
    OptionEntry{"--size", nullptr, "1M|2M", Group::kGeneral,
                "flash capacity: 1M is {window1m}, 2M is {window2m} "
                "(default 1M)",
                "A 2M read whose two halves are the same warns that a 1 MB chip shows up twice; "
                "a 1M command over a chip that answers below the window warns that it looks like "
                "2 MB.",
                &ApplySize},
    OptionEntry{"--trap", nullptr, "PATH", Group::kGeneral,
                "load the trap handler from PATH instead of searching for trap.bin", nullptr,
                [](ParsedLine& l, std::string_view v) {
                  l.options.trap_path = std::string(v);
                  return !v.empty();
                }},
    OptionEntry{"--no-verify", nullptr, nullptr, Group::kGeneral,
                "after write, leave out reading the flash back and comparing it", nullptr,
                [](ParsedLine& l, std::string_view) {
                  l.options.read_back = false;
                  return true;
                }},
    OptionEntry{"--no-skip", nullptr, nullptr, Group::kGeneral,
                "write also the {piece}-byte pieces that are all 0xFF", nullptr,
                [](ParsedLine& l, std::string_view) {
                  l.options.skip_erased_pieces = false;
                  return true;
                }},
    OptionEntry{"--poll-limit", nullptr, "N", Group::kGeneral,
                "status reads a trap command is given to complete (default {polls}); raise it "
                "when erase says \"Yok \" on a fast port or a large chip",
                "A status read takes a few milliseconds on a real port; a chip erase can take "
                "longer than {polls} of them on a fast one.",
                &ApplyPollLimit},
    OptionEntry{"--exact", nullptr, nullptr, Group::kGeneral,
                "the window's link, access for access: every command drains in full and every "
                "block is read once; writes take longer, and no read is checked",
                "By default the command line drains for a few clocks only after a command that "
                "ended cleanly, reads every block of a dump twice and keeps it when both copies "
                "agree (reading it again, a few times at most, until two in a row do), and has "
                "verify and blank-check read a block that differs or fails up to twice more "
                "before it counts.",
                [](ParsedLine& l, std::string_view) {
                  l.options.exact = true;
                  return true;
                }},
    OptionEntry{"--quiet", "-q", nullptr, Group::kGeneral,
                "nothing on success: no log, progress, notes or result lines; a failure still "
                "gets its one reason on stderr",
                nullptr,
                [](ParsedLine& l, std::string_view) {
                  l.options.quiet = true;
                  return true;
                }},
    OptionEntry{"--verbose", "-v", nullptr, Group::kGeneral,
                "say on stderr which trap image and which way to the port were taken, and how "
                "many blocks each command read again",
                nullptr,
                [](ParsedLine& l, std::string_view) {
                  l.options.verbose = true;
                  return true;
                }},
    OptionEntry{"--no-progress", nullptr, nullptr, Group::kGeneral,
                "never draw the progress line on stderr", nullptr,
                [](ParsedLine& l, std::string_view) {
                  l.options.progress = false;
                  return true;
                }},
    OptionEntry{"--sim-block", nullptr, "{blocks}", Group::kSimulation,
                "bytes the board answers each block read with (default {block})", nullptr,
                &ApplyBlock},
    OptionEntry{"--sim-fault", nullptr, "stuck0|stuck1", Group::kSimulation,
                "TDO stuck low (no board on the cable) or stuck high", nullptr, &ApplyFault},
    OptionEntry{"--sim-state", nullptr, "FILE", Group::kSimulation,
                "keep the simulated board in FILE: loaded at start (a new board when FILE is "
                "missing), saved at exit",
                "Separate runs then meet one powered board: its flash, RAM, CPU and whether the "
                "trap handler runs carry over, so that connect, erase, write and verify can be "
                "four runs. FILE is replaced only whole, as a dump is.",
                [](ParsedLine& l, std::string_view v) {
                  l.options.sim.state_file = std::string(v);
                  return !v.empty();
                }},
    OptionEntry{"--sim-tdo-errors", nullptr, "PPM[,SEED]", Group::kSimulation,
                "TDO bit errors per million sampled bits, as a long cable makes them, drawn "
                "from SEED (default 1)",
                "The same seed gives the same errors in every run.", &ApplyTdoErrors},
    OptionEntry{"--list-ports", nullptr, nullptr, Group::kAction,
                "list LPT1 and LPT2: device, base address, and whether each can be opened",
                "It opens each device only for a moment, without claiming the port, so a "
                "printer or another program that uses it is not disturbed.",
                &Action<ParsedLine::Kind::kListPorts>},
    OptionEntry{"--version", "-V", nullptr, Group::kAction, "print the version and exit", nullptr,
                &Action<ParsedLine::Kind::kVersion>},
    OptionEntry{"--help", "-h", nullptr, Group::kAction, "print the usage text and exit", nullptr,
                &Action<ParsedLine::Kind::kHelp>},
};

ParsedLine UsageError(std::string error) {
  ParsedLine line;
  line.kind = ParsedLine::Kind::kUsageError;
  line.error = std::move(error);
  return line;
}

// A command's argument: a file name, or `-` for the commands that take a stream.
std::string ArgumentError(const CommandEntry& entry, const std::string* word) {
  const std::string what = std::string(entry.name) + " needs " + entry.argument_name;
  if (word == nullptr || word->empty()) return what;
  return what + ": '-' is not a file name for " + entry.name;
}

bool ArgumentOk(const CommandEntry& entry, const std::string* word) {
  if (word == nullptr || word->empty()) return false;
  return *word != kStandardStream || entry.file != FileRole::kNone;
}

// The rows whose long name begins with `given` ("--s"), for a name getopt found ambiguous.
std::string Candidates(std::string_view given) {
  std::string names;
  for (const OptionEntry& entry : kOptions) {
    if (std::string_view(entry.name).substr(0, given.size()) != given) continue;
    names += (names.empty() ? "" : ", ") + std::string(entry.name);
  }
  return names;
}

// What getopt_long refused, in our words: `word` is the argument it was looking at.
std::string OptionError(int code, int optopt_seen, const std::string& word) {
  const std::string name = word.substr(0, word.find('='));
  const OptionEntry* entry = nullptr;
  if (optopt_seen >= kLongOptionBase) entry = &kOptions[optopt_seen - kLongOptionBase];
  for (const OptionEntry& row : kOptions)
    if (row.short_name != nullptr && optopt_seen == row.short_name[1]) entry = &row;
  // BSD's getopt_long (mingw-w64's) answers ':' also for a value given to a flag.
  if (code == ':' && entry != nullptr && entry->value_text != nullptr)
    return std::string(entry->name) + " needs a value";
  if (entry != nullptr) return std::string(entry->name) + " takes no value";
  if (optopt_seen != 0) return std::string("unknown option -") + static_cast<char>(optopt_seen);
  const std::string candidates = name.rfind("--", 0) == 0 ? Candidates(name) : std::string();
  if (candidates.find(',') != std::string::npos)
    return "option " + name + " is ambiguous (" + candidates + ")";
  return "unknown option " + name;
}

// "--port lpt1|lpt2", "-v, --verbose": how a row names its option.
std::string OptionLabel(const OptionEntry& entry) {
  std::string label = entry.name;
  if (entry.short_name != nullptr) label = std::string(entry.short_name) + ", " + label;
  if (entry.value_text != nullptr) label += " " + WithNumbers(entry.value_text);
  return label;
}

// Appends `tokens` to `text`, a blank between two, as lines of at most kHelpWidth columns: the
// first continues `text`'s last line from column `column`, the others begin with `indent`
// blanks. A token is never broken.
void AppendTokens(std::string& text, std::size_t column, const std::vector<std::string>& tokens,
                  std::size_t indent) {
  bool first = true;
  for (const std::string& token : tokens) {
    if (!first && column + 1 + token.size() > kHelpWidth) {
      text += '\n';
      text.append(indent, ' ');
      column = indent;
    } else if (!first) {
      text += ' ';
      ++column;
    }
    text += token;
    column += token.size();
    first = false;
  }
  text += '\n';
}

// AppendTokens of the words of `words`.
void AppendWrapped(std::string& text, std::size_t column, std::string_view words,
                   std::size_t indent) {
  std::vector<std::string> tokens;
  for (std::size_t start = 0; start < words.size();) {
    const std::size_t end = std::min(words.find(' ', start), words.size());
    tokens.emplace_back(words.substr(start, end - start));
    start = end + 1;
  }
  AppendTokens(text, column, tokens, indent);
}

// "  LEFT" padded to the help column, then HELP wrapped beneath itself.
void AppendRow(std::string& text, const std::string& left, const char* help) {
  std::string start(kIndent, ' ');
  start += left;
  if (start.size() + 1 > kHelpColumn) {
    text += start + '\n';
    start.clear();
  }
  start.resize(kHelpColumn, ' ');
  text += start;
  AppendWrapped(text, kHelpColumn, help, kHelpColumn);
}

std::string UsageLine() {
  std::vector<std::string> tokens;
  for (const OptionEntry& entry : kOptions) {
    if (entry.group != Group::kGeneral) continue;
    tokens.push_back(
        "[" + (entry.short_name != nullptr ? std::string(entry.short_name) : OptionLabel(entry)) +
        "]");
  }
  tokens.emplace_back("COMMAND...");
  std::string text = std::string(kUsagePrefix) + kProgramName;
  const std::size_t indent = text.size() + 1;
  text += ' ';
  AppendTokens(text, indent, tokens, indent);
  text +=
      std::string(kUsagePrefix.size(), ' ') + kProgramName + " --list-ports | --help | --version\n";
  return text;
}

// Roff: '-' is a hyphen there, and an option's dashes must stay minus signs.
std::string Roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '-' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

ParsedLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedLine line;
  line.kind = ParsedLine::Kind::kRun;
  CliOptions& options = line.options;
  const OptionEntry* sim_option_given = nullptr;

  // getopt_long over the table: options anywhere, "--" ends them, short flags combine, a
  // long name may be shortened as long as it stays unambiguous. The leading '-' hands over
  // the other words in their order, whatever POSIXLY_CORRECT says; ':' tells a missing value.
  std::string shorts = "-:";
  std::vector<option> longs;
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    const OptionEntry& entry = kOptions[i];
    const int has_value = entry.value_text != nullptr ? required_argument : no_argument;
    longs.push_back({entry.name + 2, has_value, nullptr, kLongOptionBase + static_cast<int>(i)});
    if (entry.short_name != nullptr) {
      shorts += entry.short_name[1];
      if (has_value == required_argument) shorts += ':';
    }
  }
  longs.push_back({nullptr, 0, nullptr, 0});

  std::vector<std::string> words = {kProgramName};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::vector<std::string> rest;  // commands and their arguments, in order
  std::optional<ParsedLine::Kind> action;
  opterr = 0;  // our own words for what is wrong
  optind = 0;  // a fresh scan: glibc also forgets what an earlier one left
  const int argc = static_cast<int>(words.size());
  for (int code;
       (code = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr)) != -1;) {
    if (code == 1) {
      rest.emplace_back(optarg);
      continue;
    }
    if (code == '?' || code == ':') {
      // An action needs nothing else: what is wrong after it is not looked at.
      if (action) break;
      return UsageError(OptionError(code, optopt, argv[optind - 1]));
    }
    const OptionEntry* entry = nullptr;
    if (code >= kLongOptionBase) entry = &kOptions[code - kLongOptionBase];
    for (const OptionEntry& row : kOptions)
      if (row.short_name != nullptr && code == row.short_name[1]) entry = &row;
    const std::string value = optarg != nullptr ? optarg : "";
    if (entry->group == Group::kAction) {
      if (!action) {
        ParsedLine asked;
        entry->apply(asked, value);
        action = asked.kind;
      }
      continue;
    }
    if (!entry->apply(line, value) && !action)
      return UsageError("bad value '" + value + "' for " + entry->name + " (" +
                        WithNumbers(entry->value_text) + ")");
    if (entry->group == Group::kSimulation) sim_option_given = entry;
  }
  for (int i = optind; i < argc; ++i) rest.emplace_back(argv[i]);  // after "--"
  if (action) {
    line.kind = *action;
    return line;
  }
  if (sim_option_given != nullptr && !options.simulate)
    return UsageError(std::string(sim_option_given->name) + " needs --simulate");

  if (rest.empty()) return UsageError("no command");
  for (std::size_t i = 0; i < rest.size();) {
    const std::string& word = rest[i++];
    const CommandEntry* entry = FindCommand(word.c_str());
    if (entry == nullptr) return UsageError("unknown command '" + word + "'");
    CommandCall call{entry, {}};
    for (int k = 0; k < entry->ArgumentCount(); ++k, ++i) {
      const std::string* argument = i < rest.size() ? &rest[i] : nullptr;
      if (!ArgumentOk(*entry, argument)) return UsageError(ArgumentError(*entry, argument));
      call.arguments.push_back(*argument);
    }
    options.commands.push_back(std::move(call));
  }
  return line;
}

bool DumpsToStdout(const CliOptions& options) {
  return std::any_of(options.commands.begin(), options.commands.end(), [](const CommandCall& c) {
    return c.command->file == FileRole::kDump && !c.arguments.empty() &&
           c.arguments.front() == kStandardStream;
  });
}

std::string UsageText() {
  std::string text = UsageLine();
  text += '\n';
  AppendWrapped(text, 0,
                "Reads, erases and programs the external flash of an ST20 satellite-receiver "
                "board through a JTAG cable on the parallel port. The commands run in the order "
                "given, on one link, like clicks in the window; the log goes to standard output "
                "(to standard error when a dump does), one line per entry, and each command that "
                "succeeds says what it did in one line on standard error. Options may stand "
                "anywhere; -- ends them.",
                0);
  text +=
      "Typical:\n  zelvok-jtag-cli --size 2M connect erase write img.bin\n"
      "  zelvok-jtag-cli --size 2M read - | sha256sum\n\nCommands:\n";
  for (const CommandEntry& entry : Commands()) {
    std::string left = entry.name;
    if (entry.ArgumentCount() > 0) left += std::string(" ") + entry.argument_name;
    AppendRow(text, left, entry.summary);
  }
  const auto options = [&text](Group group) {
    for (const OptionEntry& entry : kOptions)
      if (entry.group == group)
        AppendRow(text, OptionLabel(entry), WithNumbers(entry.help).c_str());
  };
  text += "\nOptions:\n";
  options(Group::kGeneral);
  options(Group::kAction);
  text += "\nSimulation options (only with --simulate):\n";
  options(Group::kSimulation);
  text += '\n';
  AppendWrapped(text, 0,
                "trap.bin is looked for beside this program, then in "
                "$XDG_DATA_HOME/zelvok-jtag/ (default ~/.local/share/zelvok-jtag/), then in each "
                "of $XDG_DATA_DIRS + /zelvok-jtag/ (default /usr/local/share and /usr/share). "
                "--simulate brings its own stand-in.",
                0);
  text += '\n';
  AppendWrapped(text, 0,
                "Exit status: 0 when every command ran to its end; 1 when the port or trap.bin "
                "cannot be had or a command failed on the board or on a file (one line on stderr "
                "says why; later commands do not run); 2 for a usage error; 128 + n when signal "
                "n stopped it at a safe point (Ctrl-C: 130).",
                0);
  return text;
}

std::string ManPageOptions() {
  std::string text;
  for (const Group group : {Group::kGeneral, Group::kAction, Group::kSimulation}) {
    if (group == Group::kSimulation)
      text +=
          ".SS Simulation options\nThese are accepted only together with\n.BR \\-\\-simulate .\n";
    for (const OptionEntry& entry : kOptions) {
      if (entry.group != group) continue;
      std::string names = entry.name;
      if (entry.short_name != nullptr) names = std::string(entry.short_name) + ", " + names;
      text += ".TP\n";
      if (entry.value_text != nullptr) {
        text += ".BI \"" + Roff(names) + " \" \"" + Roff(WithNumbers(entry.value_text)) + "\"\n";
      } else {
        text += ".B \"" + Roff(names) + "\"\n";
      }
      std::string help = WithNumbers(entry.help);
      help[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(help[0])));
      text += Roff(help) + ".\n";
      if (entry.more != nullptr) text += Roff(WithNumbers(entry.more)) + "\n";
    }
  }
  return text;
}

std::string VersionText() {
  return std::string(kProgramName) + " " + ZELVOK_VERSION + "\n";
}

}  // namespace cli
