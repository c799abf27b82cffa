#include "cli/cli_options.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace cli {
namespace {

using Apply = bool (*)(CliOptions& options, std::string_view value);

struct OptionEntry {
  const char* name;        // with its leading dashes
  const char* short_name;  // "-v", or null
  const char* value_text;  // the values it takes, for the usage text; null for a flag
  bool sim_only;           // meaningful only together with --simulate
  const char* help;
  Apply apply;  // false when the value is not one it takes
};

constexpr const char* kHelpLong = "--help";
constexpr const char* kHelpShort = "-h";
constexpr const char* kVersionLong = "--version";
constexpr char kValueSeparator = '=';  // --port=lpt2 as well as --port lpt2

bool ApplyBlock(CliOptions& options, std::string_view value) {
  for (int size : kSimBlockSizes) {
    if (value == std::to_string(size)) {
      options.sim.block_size = size;
      return true;
    }
  }
  return false;
}

constexpr std::array kOptions = {
    OptionEntry{"--simulate", nullptr, nullptr, false,
                "a simulated board on LPT1, nothing on LPT2, instead of the real ports",
                [](CliOptions& o, std::string_view) {
                  o.simulate = true;
                  return true;
                }},
    OptionEntry{"--port", nullptr, "lpt1|lpt2", false, "the port the cable is on (default lpt1)",
                [](CliOptions& o, std::string_view v) {
                  if (v == "lpt1") o.port = PortChoice::kLpt1;
                  if (v == "lpt2") o.port = PortChoice::kLpt2;
                  return v == "lpt1" || v == "lpt2";
                }},
    OptionEntry{"--size", nullptr, "1M|2M", false,
                "flash capacity: 1M is 7FF00000..7FFFFFFF, 2M is 7FE00000..7FFFFFFF (default 1M)",
                [](CliOptions& o, std::string_view v) {
                  if (v == "1M") o.capacity = CapacityChoice::k1Mb;
                  if (v == "2M") o.capacity = CapacityChoice::k2Mb;
                  return v == "1M" || v == "2M";
                }},
    OptionEntry{"--trap", nullptr, "PATH", false,
                "load the trap handler from PATH instead of searching for trap.bin",
                [](CliOptions& o, std::string_view v) {
                  o.trap_path = std::string(v);
                  return !v.empty();
                }},
    OptionEntry{"--no-verify", nullptr, nullptr, false,
                "after write, leave out reading the flash back and comparing it",
                [](CliOptions& o, std::string_view) {
                  o.read_back = false;
                  return true;
                }},
    OptionEntry{"--no-skip", nullptr, nullptr, false,
                "write also the 4096-byte pieces that are all 0xFF",
                [](CliOptions& o, std::string_view) {
                  o.skip_erased_pieces = false;
                  return true;
                }},
    OptionEntry{"--verbose", "-v", nullptr, false,
                "say on stderr which trap image and which way to the port were taken",
                [](CliOptions& o, std::string_view) {
                  o.verbose = true;
                  return true;
                }},
    OptionEntry{"--sim-block", nullptr, "256|252|64|4", true,
                "bytes the board answers each block read with (default 256)", &ApplyBlock},
    OptionEntry{"--sim-fault", nullptr, "stuck0|stuck1", true,
                "TDO stuck low (no board on the cable) or stuck high",
                [](CliOptions& o, std::string_view v) {
                  if (v == "stuck0") o.sim.fault = SimFault::kStuck0;
                  if (v == "stuck1") o.sim.fault = SimFault::kStuck1;
                  return v == "stuck0" || v == "stuck1";
                }},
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

// A command's argument: a file name. `-` would mean standard input or output elsewhere, and
// a word that starts with a dash is an option in the wrong place.
std::string ArgumentError(const CommandEntry& entry, const std::string* word) {
  const std::string what = std::string(entry.name) + " needs " + entry.argument_name;
  if (word == nullptr || word->empty()) return what;
  if (*word == "-") return what + ": '-' is not a file name";
  return what + ", got option " + *word + " (options go before the commands)";
}

}  // namespace

ParsedLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedLine line;
  CliOptions& options = line.options;
  const OptionEntry* sim_option_given = nullptr;

  std::size_t i = 0;
  for (; i < args.size() && LooksLikeOption(args[i]); ++i) {
    const std::string& word = args[i];
    if (word == kHelpLong || word == kHelpShort) {
      line.kind = ParsedLine::Kind::kHelp;
      return line;
    }
    if (word == kVersionLong) {
      line.kind = ParsedLine::Kind::kVersion;
      return line;
    }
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
    if (!entry->apply(options, value)) {
      return UsageError("bad value '" + value + "' for " + entry->name + " (" + entry->value_text +
                        ")");
    }
    if (entry->sim_only) sim_option_given = entry;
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
    for (int k = 0; k < entry->argument_count; ++k, ++i) {
      const std::string* argument = i < args.size() ? &args[i] : nullptr;
      if (argument == nullptr || argument->empty() || argument->front() == '-')
        return UsageError(ArgumentError(*entry, argument));
      call.arguments.push_back(*argument);
    }
    options.commands.push_back(std::move(call));
  }
  line.kind = ParsedLine::Kind::kRun;
  return line;
}

std::string UsageText() {
  std::string text =
      "Usage: zelvok-jtag-cli [--simulate] [--port lpt1|lpt2] [--size 1M|2M] [--trap PATH]\n"
      "                       COMMAND...\n"
      "\n"
      "Reads, erases and programs the external flash of an ST20 satellite-receiver board\n"
      "through a JTAG cable on the parallel port. The commands run in the order given, on one\n"
      "link, like clicks in the window; the log goes to standard output, one line per entry.\n"
      "Typical: zelvok-jtag-cli --size 2M connect erase blank-check write img.bin verify img.bin\n"
      "\n"
      "Commands:\n";
  const auto row = [&text](std::string left, const char* help) {
    constexpr std::size_t kHelpColumn = 30;
    left.resize(std::max(kHelpColumn, left.size() + 1), ' ');
    text += "  " + left + help + "\n";
  };
  for (const CommandEntry& entry : Commands()) {
    std::string left = entry.name;
    if (entry.argument_count > 0) left += std::string(" ") + entry.argument_name;
    row(left, entry.summary);
  }
  const auto options = [&row](bool sim_only) {
    for (const OptionEntry& entry : kOptions) {
      if (entry.sim_only != sim_only) continue;
      std::string left = entry.name;
      if (entry.short_name != nullptr) left = std::string(entry.short_name) + ", " + left;
      if (entry.value_text != nullptr) left += std::string(" ") + entry.value_text;
      row(left, entry.help);
    }
  };
  text += "\nOptions:\n";
  options(false);
  row(kVersionLong, "print the version and exit");
  row(std::string(kHelpShort) + ", " + kHelpLong, "print this text and exit");
  text += "\nSimulation options (only with --simulate):\n";
  options(true);
  text +=
      "\ntrap.bin is looked for beside this program, then in $XDG_DATA_HOME/zelvok-jtag/\n"
      "(default ~/.local/share/zelvok-jtag/), then in each of $XDG_DATA_DIRS + /zelvok-jtag/\n"
      "(default /usr/local/share and /usr/share). --simulate brings its own stand-in.\n"
      "\nExit status: 0 when every command ran to its end; 1 when the port or trap.bin cannot\n"
      "be had or a command failed on the board or on a file (one line on stderr says why;\n"
      "later commands do not run); 2 for a usage error; 128 + n when signal n stopped it\n"
      "at a safe point (Ctrl-C: 130).\n";
  return text;
}

std::string VersionText() {
  return std::string(kProgramName) + " " + ZELVOK_VERSION + "\n";
}

}  // namespace cli
