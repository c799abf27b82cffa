// The built window programs' own command line, as a user runs them: --help and --version
// answer without opening the window, Qt's own options still reach Qt, and any other option is
// a usage error reported before a window or a port is opened.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/spawned_program.h"

namespace {

using testing_support::ProgramOutcome;

constexpr std::size_t kTerminalColumns = 80;

struct Program {
  const char* name;
  const char* path;
};

constexpr Program kPrograms[] = {
    {"zelvok-jtag", ZELVOK_JTAG_PATH},
    {"zelvok-jtag-sim", ZELVOK_JTAG_SIM_PATH},
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Qt's platform for a run: headless, or one that cannot start, as over ssh without a display.
constexpr const char* kHeadless = "offscreen";
constexpr const char* kNoDisplay = "zelvok-no-such-platform";

class WindowProgram {
 public:
  // With a runtime directory of its own, so that Qt has nothing to say about it.
  ProgramOutcome Run(const Program& program, const std::vector<std::string>& args,
                     const char* platform) {
    EXPECT_TRUE(dir_.ok());
    return testing_support::RunSpawned(
        program.path, args,
        {std::string("QT_QPA_PLATFORM=") + platform, "XDG_RUNTIME_DIR=" + dir_.path().string()},
        dir_);
  }

 private:
  testing_support::ScratchDir dir_{"zelvok-window-program"};
};

enum class Answer { kHelp, kVersion };

struct OwnOptionCase {
  const char* label;
  std::vector<std::string> args;
  Answer answer;
};

const OwnOptionCase kOwnOptionCases[] = {
    {"LongHelp", {"--help"}, Answer::kHelp},
    {"ShortHelp", {"-h"}, Answer::kHelp},
    {"LongVersion", {"--version"}, Answer::kVersion},
    {"ShortVersion", {"-V"}, Answer::kVersion},
    // Looked for anywhere on the line, before Qt starts.
    {"HelpAfterQtOptions", {"-platform", "offscreen", "-reverse", "--help"}, Answer::kHelp},
    {"VersionBeforeAnUnknownOption", {"--version", "--bogus"}, Answer::kVersion},
};

class OwnOptions : public ::testing::TestWithParam<std::tuple<Program, OwnOptionCase>> {};

// Without a display: the answer must not wait for Qt, which would fail to start.
TEST_P(OwnOptions, AnswerOnStdoutAndExit0WithoutADisplay) {
  const auto& [program, option] = GetParam();
  const ProgramOutcome run = WindowProgram().Run(program, option.args, kNoDisplay);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string name = program.name;
  if (option.answer == Answer::kVersion) {
    EXPECT_EQ(run.out, name + " " + ZELVOK_VERSION + "\n");
    return;
  }
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind(name + ": ", 0), 0u) << lines[0];
  for (const std::string& line : lines) EXPECT_LE(line.size(), kTerminalColumns) << line;
  EXPECT_NE(run.out.find("Usage: " + name + " [QT-OPTION]...\n"), std::string::npos);
  // Where to read on: the man page, and the front end that scripts use.
  EXPECT_NE(run.out.find("man zelvok-jtag"), std::string::npos);
  EXPECT_NE(run.out.find("zelvok-jtag-cli --help"), std::string::npos);
}

struct UnknownOptionCase {
  const char* label;
  std::vector<std::string> args;
  const char* reported;
};

const UnknownOptionCase kUnknownOptionCases[] = {
    {"LongOption", {"--bogus"}, "--bogus"},
    {"ShortOption", {"-x"}, "-x"},
    {"LoneDash", {"-"}, "-"},
    // Single-dash long words are Qt's style, so -help is not --help.
    {"SingleDashHelp", {"-help"}, "-help"},
    // Qt takes its own options, with their values, out of the way first.
    {"AfterQtOptions",
     {"-platform", "offscreen", "-style", "fusion", "-reverse", "--bogus"},
     "--bogus"},
    {"FirstOfSeveral", {"--first", "--second"}, "--first"},
};

class UnknownOptions : public ::testing::TestWithParam<std::tuple<Program, UnknownOptionCase>> {};

TEST_P(UnknownOptions, AreAUsageErrorOnStderrBeforeAnyPortIsOpened) {
  const auto& [program, option] = GetParam();
  const ProgramOutcome run = WindowProgram().Run(program, option.args, kHeadless);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // Exactly these lines: a port's reasons would follow if the window had been made.
  const std::string name = program.name;
  EXPECT_EQ(run.err,
            name + ": unknown option " + option.reported + "\nTry '" + name + " --help'.\n");
}

std::string ProgramLabel(const Program& program) {
  std::string label = program.name;
  for (char& c : label)
    if (c == '-') c = '_';
  return label;
}

INSTANTIATE_TEST_SUITE_P(Window, OwnOptions,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::ValuesIn(kOwnOptionCases)),
                         [](const auto& info) {
                           return ProgramLabel(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param).label;
                         });

INSTANTIATE_TEST_SUITE_P(Window, UnknownOptions,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::ValuesIn(kUnknownOptionCases)),
                         [](const auto& info) {
                           return ProgramLabel(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param).label;
                         });

}  // namespace
