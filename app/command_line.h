// The window programs' own command line: --help and --version, and nothing else. Every other
// word is the toolkit's to take (Qt's -platform, -style, ...; Win32 takes none); what the
// toolkit leaves that looks like an option is a usage error.
#pragma once

#include <optional>
#include <string>

namespace app {

// What a window program calls itself in its help, version and error lines.
struct ProgramIdentity {
  const char* name;  // the executable's name, e.g. "zelvok-jtag"
  // What the program is, as the help text's opening, after "NAME: ". Lines end with '\n' and
  // are short enough that, with that prefix on the first, none passes 80 columns.
  const char* about;
};

// The exit status of a usage error, as zelvok-jtag-cli has it.
inline constexpr int kUsageErrorStatus = 2;

enum class OwnOption {
  kNone,     // start the window
  kHelp,     // -h, --help: print HelpText and succeed
  kVersion,  // -V, --version: print VersionText and succeed
};

// The first of -h, --help, -V, --version among argv[1..argc-1], exactly as written. Looked at
// before Qt starts, so that both answer without a display.
OwnOption FindOwnOption(int argc, const char* const* argv);

// The first word of argv[1..argc-1] that begins with '-', once Qt has taken its own options
// out of argv; nothing when every option was Qt's.
std::optional<std::string> FirstUnknownOption(int argc, const char* const* argv);

// What the toolkit adds to the help text: its options' place in the usage line ("" for none),
// lines on them ("" when it takes none), and where the window is described; lines end with
// '\n' and stay within 80 columns.
struct ToolkitOptions {
  const char* usage;
  const char* about;
  const char* manual;
};

// Several lines within 80 columns, ending with a newline; the first begins with the name.
std::string HelpText(const ProgramIdentity& program, const ToolkitOptions& toolkit);
// "NAME VERSION\n".
std::string VersionText(const ProgramIdentity& program);
// Answers -h/--help and -V/--version on stdout (FindOwnOption): the exit status, 0, when one
// was answered; nothing when the window is to start.
std::optional<int> AnswerOwnOption(const ProgramIdentity& program, int argc,
                                   const char* const* argv, const ToolkitOptions& toolkit);
// The two lines for stderr: "NAME: unknown option X" and "Try 'NAME --help'.".
std::string UnknownOptionText(const ProgramIdentity& program, const std::string& option);

}  // namespace app
