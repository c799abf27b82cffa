#include "app/command_line.h"

#include <cstdio>
#include <string_view>

namespace app {
namespace {

constexpr std::string_view kHelpLong = "--help";
constexpr std::string_view kHelpShort = "-h";
constexpr std::string_view kVersionLong = "--version";
constexpr std::string_view kVersionShort = "-V";

// The same for both window programs: one man page covers them.
constexpr const char* kOwnOptions =
    "\n"
    "  -h, --help     print this text and exit\n"
    "  -V, --version  print the version and exit\n"
    "\n";
constexpr const char* kCommandLineNote =
    "For scripts and remote use, zelvok-jtag-cli runs the same commands from the\n"
    "command line: see 'zelvok-jtag-cli --help'.\n";

}  // namespace

OwnOption FindOwnOption(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == kHelpLong || word == kHelpShort) return OwnOption::kHelp;
    if (word == kVersionLong || word == kVersionShort) return OwnOption::kVersion;
  }
  return OwnOption::kNone;
}

std::optional<std::string> FirstUnknownOption(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-') return std::string(argv[i]);
  return std::nullopt;
}

std::string HelpText(const ProgramIdentity& program, const ToolkitOptions& toolkit) {
  const std::string name = program.name;
  std::string text = name + ": " + program.about + "\n";
  const std::string usage = *toolkit.usage != '\0' ? std::string(" ") + toolkit.usage : "";
  text += "Usage: " + name + usage + "\n";
  text += "       " + name + " --help | --version\n";
  if (*toolkit.about != '\0') text += std::string("\n") + toolkit.about;
  text += kOwnOptions;
  text += toolkit.manual;
  text += kCommandLineNote;
  return text;
}

std::string VersionText(const ProgramIdentity& program) {
  return std::string(program.name) + " " + ZELVOK_VERSION + "\n";
}

std::optional<int> AnswerOwnOption(const ProgramIdentity& program, int argc,
                                   const char* const* argv, const ToolkitOptions& toolkit) {
  switch (FindOwnOption(argc, argv)) {
    case OwnOption::kHelp:
      std::fputs(HelpText(program, toolkit).c_str(), stdout);
      return 0;
    case OwnOption::kVersion:
      std::fputs(VersionText(program).c_str(), stdout);
      return 0;
    case OwnOption::kNone:
      break;
  }
  return std::nullopt;
}

std::string UnknownOptionText(const ProgramIdentity& program, const std::string& option) {
  const std::string name = program.name;
  return name + ": unknown option " + option + "\nTry '" + name + " --help'.\n";
}

}  // namespace app
