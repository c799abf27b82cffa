#include "cli/help_text.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "board/trap_interface.h"
#include "cli/option_table.h"
#include "cli/sim_models.h"
#include "files/trap_image.h"
#include "jtag/hex8.h"
#include "program/board_facts.h"

namespace cli {
namespace {

constexpr std::size_t kIndent = 2;       // before each row of the usage text
constexpr std::size_t kHelpColumn = 28;  // where a row's help begins
constexpr std::string_view kUsagePrefix = "Usage: ";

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
  for (const OptionEntry& entry : OptionTable()) {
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
    if (c == '\\') {
      out += "\\(rs";  // a backslash that stays one in a macro's argument too
      continue;
    }
    if (c == '-') out += '\\';
    out += c;
  }
  return out;
}

// The data directories, with the subdirectory the search adds, as this system writes them.
std::string DataDirectory(const char* base) {
  return std::string(base) + files::kWindowsDataSubdirectory;
}

}  // namespace

std::string WithNumbers(std::string_view text) {
  std::string chips;
  for (const SimFlashModel& model : SimFlashModels())
    chips += (chips.empty() ? "" : ", ") + model.name + " (" + model.description + ")";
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
      {"{chip}", SimFlashModels().front().name},
      {"{chips}", chips},
  };
  std::string out(text);
  for (const auto& [placeholder, number] : numbers) {
    for (std::size_t at = 0; (at = out.find(placeholder, at)) != std::string::npos;
         at += number.size())
      out.replace(at, placeholder.size(), number);
  }
  return out;
}

std::string TrapPlaces(files::PathStyle style) {
  if (style == files::PathStyle::kWindows)
    return "trap.bin is looked for beside this program, then in " +
           DataDirectory("%LOCALAPPDATA%\\") + ", then in " + DataDirectory("%PROGRAMDATA%\\") +
           ".";
  return std::string("trap.bin is looked for beside this program, then in $XDG_DATA_HOME/") +
         files::kDataSubdirectory + " (default ~/.local/share/" + files::kDataSubdirectory +
         "), then in each of $XDG_DATA_DIRS + /" + files::kDataSubdirectory +
         " (default /usr/local/share and /usr/share).";
}

std::string UsageText(files::PathStyle style) {
  std::string text = UsageLine();
  text += '\n';
  AppendWrapped(text, 0,
                "Reads, erases and programs the external flash of an ST20 satellite-receiver "
                "board through a JTAG cable on the parallel port. The commands run in the order "
                "given, on one link, like clicks in the window; the log goes to standard output "
                "(to standard error when a dump does), one line per entry, and each command that "
                "succeeds says what it did in one line on standard error: the lines of read, "
                "write and verify end with the SHA-256 of the bytes read, written or compared, "
                "as sha256sum prints it. Options may stand anywhere; -- ends them.",
                0);
  text +=
      "Typical:\n  zelvok-jtag-cli --size 2M connect erase write img.bin\n"
      "  zelvok-jtag-cli --size 2M read - | sha256sum\n"
      "  zelvok-jtag-cli --offset 0x10000 --length 64K read boot.bin\n\nCommands:\n";
  for (const CommandEntry& entry : Commands()) {
    std::string left = entry.name;
    if (entry.ArgumentCount() > 0) left += std::string(" ") + entry.argument_name;
    AppendRow(text, left, entry.summary);
  }
  const auto options = [&text](Group group) {
    for (const OptionEntry& entry : OptionTable())
      if (entry.group == group)
        AppendRow(text, OptionLabel(entry), WithNumbers(entry.help).c_str());
  };
  text += "\nOptions:\n";
  options(Group::kGeneral);
  options(Group::kAction);
  text += "\nSimulation options (only with --simulate):\n";
  options(Group::kSimulation);
  text += "\nSimulated flash chips (--sim-flash; the first is the default):\n";
  for (const SimFlashModel& model : SimFlashModels())
    AppendRow(text, model.name, model.description.c_str());
  text += '\n';
  AppendWrapped(text, 0,
                TrapPlaces(style) +
                    " --simulate loads the project's own trap.bin unless --trap names another.",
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
    for (const OptionEntry& entry : OptionTable()) {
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

std::string ManPageTrapPlaces(files::PathStyle style) {
  const std::string beside = ".IP 1. 4\n.I trap.bin\nin the directory of the executable;\n";
  if (style == files::PathStyle::kWindows)
    return ".RS\n" + beside + ".IP 2. 4\n.I \"" + Roff(DataDirectory("%LOCALAPPDATA%\\")) +
           "trap.bin\"\n(the user's);\n.IP 3. 4\n.I \"" + Roff(DataDirectory("%PROGRAMDATA%\\")) +
           "trap.bin\"\n(every user's).\n.RE\n";
  const std::string sub = Roff(files::kDataSubdirectory);
  return ".RS\n" + beside + ".IP 2. 4\n.I $XDG_DATA_HOME/" + sub +
         "trap.bin\n(by default\n.IR ~/.local/share/" + sub + "trap.bin );\n.IP 3. 4\n.I " + sub +
         "trap.bin\nin each directory of\n.B $XDG_DATA_DIRS\nin turn (by default\n.I "
         "/usr/local/share\nthen\n.IR /usr/share ).\n.RE\n";
}

std::string ManPageTrapEnvironment(files::PathStyle style) {
  if (style == files::PathStyle::kWindows)
    return ".TP\n.B LOCALAPPDATA\nThe user's local data directory, searched for\n.IR \"" +
           Roff(DataDirectory("")) +
           "trap.bin\" .\n.TP\n.B PROGRAMDATA\nThe data directory of "
           "every user, searched for\n.IR \"" +
           Roff(DataDirectory("")) + "trap.bin\" .\n";
  const std::string sub = Roff(files::kDataSubdirectory);
  return ".TP\n.B XDG_DATA_HOME\nThe user's data directory, searched for\n.IR " + sub +
         "trap.bin .\n.TP\n.B XDG_DATA_DIRS\nThe system's data directories, searched for\n.IR " +
         sub + "trap.bin .\n";
}

}  // namespace cli
