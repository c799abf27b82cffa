#include "cli/cli_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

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
  const char* help;  // one line for the usage text
  const char* more;  // what the man page says besides, or null
  Apply apply;       // false when the value is not one it takes
};

constexpr char kValueSeparator = '=';  // --port=lpt2 as well as --port lpt2
constexpr int kMinPollLimit = 1;
constexpr std::size_t kIndent = 2;       // before each row of the usage text
constexpr std::size_t kHelpColumn = 28;  // where a row's help begins
constexpr std::string_view kUsagePrefix = "Usage: ";

template <ParsedLine::Kind kind>
bool Action(ParsedLine& line, std::string_view) {
  line.kind = kind;
  return true;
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
                "the port the cable is on (default lpt1)", "Only that port is opened.",
                [](ParsedLine& l, std::string_view v) {
                  if (v == "lpt1") l.options.port = PortChoice::kLpt1;
                  if (v == "lpt2") l.options.port = PortChoice::kLpt2;
                  return v == "lpt1" || v == "lpt2";
                }},
    OptionEntry{"--size", nullptr, "1M|2M", Group::kGeneral,
                "flash capacity: 1M is 7FF00000..7FFFFFFF, 2M is 7FE00000..7FFFFFFF "
                "(default 1M)",
                "A 2M read whose two halves are the same warns that a 1 MB chip shows up twice.",
                [](ParsedLine& l, std::string_view v) {
                  if (v == "1M") l.options.capacity = CapacityChoice::k1Mb;
                  if (v == "2M") l.options.capacity = CapacityChoice::k2Mb;
                  return v == "1M" || v == "2M";
                }},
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
                "write also the 4096-byte pieces that are all 0xFF", nullptr,
                [](ParsedLine& l, std::string_view) {
                  l.options.skip_erased_pieces = false;
                  return true;
                }},
    OptionEntry{"--poll-limit", nullptr, "N", Group::kGeneral,
                "status reads a trap command is given to complete (default 1000); raise it "
                "when erase says \"Yok \" on a fast port or a large chip",
                "A status read takes a few milliseconds on a real port; a chip erase can take "
                "longer than 1000 of them on a fast one.",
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
                "no log on stdout; reasons for failures still go to stderr", nullptr,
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
    OptionEntry{"--sim-block", nullptr, "256|252|64|4", Group::kSimulation,
                "bytes the board answers each block read with (default 256)", nullptr, &ApplyBlock},
    OptionEntry{"--sim-fault", nullptr, "stuck0|stuck1", Group::kSimulation,
                "TDO stuck low (no board on the cable) or stuck high", nullptr,
                [](ParsedLine& l, std::string_view v) {
                  if (v == "stuck0") l.options.sim.fault = SimFault::kStuck0;
                  if (v == "stuck1") l.options.sim.fault = SimFault::kStuck1;
                  return v == "stuck0" || v == "stuck1";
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

const OptionEntry* FindOption(std::string_view name) {
  for (const OptionEntry& entry : kOptions)
    if (name == entry.name || (entry.short_name != nullptr && name == entry.short_name))
      return &entry;
  return nullptr;
}

bool LooksLikeOption(const std::string& word) {
  return word.size() > 1 && word[0] == '-';
}

ParsedLine UsageError(std::string error) {
  ParsedLine line;
  line.kind = ParsedLine::Kind::kUsageError;
  line.error = std::move(error);
  return line;
}

// A command's argument: a file name, or `-` for the commands that take a stream. A word that
// starts with a dash is an option in the wrong place.
std::string ArgumentError(const CommandEntry& entry, const std::string* word) {
  const std::string what = std::string(entry.name) + " needs " + entry.argument_name;
  if (word == nullptr || word->empty()) return what;
  if (*word == kStandardStream) return what + ": '-' is not a file name for " + entry.name;
  return what + ", got option " + *word + " (options go before the commands)";
}

bool ArgumentOk(const CommandEntry& entry, const std::string* word) {
  if (word == nullptr || word->empty()) return false;
  if (*word == kStandardStream) return entry.file != FileRole::kNone;
  return word->front() != '-';
}

// "--port lpt1|lpt2", "-v, --verbose": how a row names its option.
std::string OptionLabel(const OptionEntry& entry) {
  std::string label = entry.name;
  if (entry.short_name != nullptr) label = std::string(entry.short_name) + ", " + label;
  if (entry.value_text != nullptr) label += std::string(" ") + entry.value_text;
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

  std::size_t i = 0;
  for (; i < args.size() && LooksLikeOption(args[i]); ++i) {
    const std::string& word = args[i];
    const std::size_t separator = word.find(kValueSeparator);
    const std::string_view name = std::string_view(word).substr(0, separator);
    const OptionEntry* entry = FindOption(name);
    if (entry == nullptr) return UsageError("unknown option " + std::string(name));

    std::string value;
    if (separator != std::string::npos) {
      if (entry->value_text == nullptr) return UsageError(std::string(name) + " takes no value");
      value = word.substr(separator + 1);
    } else if (entry->value_text != nullptr) {
      if (i + 1 == args.size()) return UsageError(std::string(name) + " needs a value");
      value = args[++i];
    }
    if (!entry->apply(line, value)) {
      return UsageError("bad value '" + value + "' for " + entry->name + " (" + entry->value_text +
                        ")");
    }
    // An action needs nothing else: what follows it is not looked at.
    if (entry->group == Group::kAction) return line;
    if (entry->group == Group::kSimulation) sim_option_given = entry;
  }
  if (sim_option_given != nullptr && !options.simulate)
    return UsageError(std::string(sim_option_given->name) + " needs --simulate");

  if (i == args.size()) return UsageError("no command");
  while (i < args.size()) {
    const std::string& word = args[i++];
    if (LooksLikeOption(word))
      return UsageError("option " + word + " after a command (options go before the commands)");
    const CommandEntry* entry = FindCommand(word.c_str());
    if (entry == nullptr) return UsageError("unknown command '" + word + "'");

    CommandCall call{entry, {}};
    for (int k = 0; k < entry->ArgumentCount(); ++k, ++i) {
      const std::string* argument = i < args.size() ? &args[i] : nullptr;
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
                "(to standard error when a dump does), one line per entry.",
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
      if (entry.group == group) AppendRow(text, OptionLabel(entry), entry.help);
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
        text += ".BI \"" + Roff(names) + " \" \"" + Roff(entry.value_text) + "\"\n";
      } else {
        text += ".B \"" + Roff(names) + "\"\n";
      }
      std::string help = entry.help;
      help[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(help[0])));
      text += Roff(help) + ".\n";
      if (entry.more != nullptr) text += Roff(entry.more) + "\n";
    }
  }
  return text;
}

std::string VersionText() {
  return std::string(kProgramName) + " " + ZELVOK_VERSION + "\n";
}

}  // namespace cli
