// Where trap.bin is looked for under Windows' rules: beside the .exe, then the user's local
// application data, then the machine's program data, each under "Zelvok Jtag\". The rules
// are data, so they are checked on every system; on Windows also on the system's own search.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "target/trap_image.h"

namespace {

using Paths = std::vector<std::string>;

struct WindowsCase {
  const char* name;
  std::map<std::string, std::string> environment;
  std::set<std::string> files;
  Paths candidates;
  std::string found;
};

class WindowsTrapSearch : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsTrapSearch, TakesTheFirstPlaceThatHasIt) {
  const WindowsCase& c = GetParam();
  target::TrapSearchEnvironment env;
  env.style = target::PathStyle::kWindows;
  env.executable_directory = "C:\\Tools\\Zelvok\\";
  env.getenv = [&c](const char* variable) -> std::optional<std::string> {
    const auto it = c.environment.find(variable);
    if (it == c.environment.end()) return std::nullopt;
    return it->second;
  };
  env.is_file = [&c](const std::string& path) { return c.files.count(path) > 0; };
  EXPECT_EQ(target::TrapImageCandidates("trap.bin", env), c.candidates);
  EXPECT_EQ(target::FindTrapImage("trap.bin", env), c.found);
}

const std::map<std::string, std::string> kUsual = {{"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"},
                                                   {"PROGRAMDATA", "C:\\ProgramData"},
                                                   {"XDG_DATA_HOME", "/home/u/.local/share"},
                                                   {"HOME", "/home/u"}};
const Paths kUsualPlaces = {"C:\\Tools\\Zelvok\\trap.bin",
                            "C:\\Users\\u\\AppData\\Local\\Zelvok Jtag\\trap.bin",
                            "C:\\ProgramData\\Zelvok Jtag\\trap.bin"};

INSTANTIATE_TEST_SUITE_P(
    Places, WindowsTrapSearch,
    ::testing::Values(
        WindowsCase{"BesideTheExeFirst",
                    kUsual,
                    {"C:\\Tools\\Zelvok\\trap.bin", "C:\\ProgramData\\Zelvok Jtag\\trap.bin"},
                    kUsualPlaces,
                    "C:\\Tools\\Zelvok\\trap.bin"},
        WindowsCase{"ThenTheUsersLocalAppData",
                    kUsual,
                    {"C:\\Users\\u\\AppData\\Local\\Zelvok Jtag\\trap.bin",
                     "C:\\ProgramData\\Zelvok Jtag\\trap.bin"},
                    kUsualPlaces,
                    "C:\\Users\\u\\AppData\\Local\\Zelvok Jtag\\trap.bin"},
        WindowsCase{"ThenTheMachinesProgramData",
                    kUsual,
                    {"C:\\ProgramData\\Zelvok Jtag\\trap.bin"},
                    kUsualPlaces,
                    "C:\\ProgramData\\Zelvok Jtag\\trap.bin"},
        // A relative or missing variable would make the image depend on the working directory;
        // the XDG variables mean nothing here. None found: the place beside the .exe is named.
        WindowsCase{"RelativeOrMissingDirectoriesAreLeftOut",
                    {{"LOCALAPPDATA", "AppData\\Local"}, {"XDG_DATA_HOME", "/home/u/.local"}},
                    {},
                    {"C:\\Tools\\Zelvok\\trap.bin"},
                    "C:\\Tools\\Zelvok\\trap.bin"},
        WindowsCase{"ANetworkShareAndATrailingSeparator",
                    {{"LOCALAPPDATA", "\\\\server\\home\\u\\"}, {"PROGRAMDATA", "D:\\Data\\"}},
                    {},
                    {"C:\\Tools\\Zelvok\\trap.bin", "\\\\server\\home\\u\\Zelvok Jtag\\trap.bin",
                     "D:\\Data\\Zelvok Jtag\\trap.bin"},
                    "C:\\Tools\\Zelvok\\trap.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
