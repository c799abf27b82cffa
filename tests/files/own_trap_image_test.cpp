// Where the simulation finds the project's own trap.bin: only where the build and the packages
// put it (beside the executable, then the system's data directories), never in the user's own
// data directory, where a trap.bin of the user's may lie.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/own_trap_image.h"

namespace {

using Paths = std::vector<std::string>;

struct OwnCase {
  const char* name;
  files::PathStyle style;
  const char* executable_directory;
  std::set<std::string> files;
  Paths candidates;
  std::string found;
};

class OwnTrapImage : public ::testing::TestWithParam<OwnCase> {};

TEST_P(OwnTrapImage, IsLookedForOnlyWhereTheProjectPutsIt) {
  const OwnCase& c = GetParam();
  const std::map<std::string, std::string> environment = {
      {"XDG_DATA_HOME", "/home/u/.local/share"},
      {"HOME", "/home/u"},
      {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
      {"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"},
      {"PROGRAMDATA", "C:\\ProgramData"}};
  files::TrapSearchEnvironment env;
  env.style = c.style;
  env.executable_directory = c.executable_directory;
  env.getenv = [&environment](const char* variable) -> std::optional<std::string> {
    const auto it = environment.find(variable);
    if (it == environment.end()) return std::nullopt;
    return it->second;
  };
  env.is_file = [&c](const std::string& path) { return c.files.count(path) > 0; };
  EXPECT_EQ(files::OwnTrapImageCandidates("trap.bin", env), c.candidates);
  const Paths all = files::TrapImageCandidates("trap.bin", env);
  EXPECT_GT(all.size(), c.candidates.size()) << "the user's own directory is left out";
}

const Paths kPosixPlaces = {"/opt/zj/bin/trap.bin", "/usr/local/share/zelvok-jtag/trap.bin",
                            "/usr/share/zelvok-jtag/trap.bin"};

INSTANTIATE_TEST_SUITE_P(
    Systems, OwnTrapImage,
    ::testing::Values(
        OwnCase{"BesideTheBuiltProgram",
                files::PathStyle::kPosix,
                "/opt/zj/bin/",
                {"/opt/zj/bin/trap.bin", "/home/u/.local/share/zelvok-jtag/trap.bin"},
                kPosixPlaces,
                "/opt/zj/bin/trap.bin"},
        OwnCase{"InstalledByThePackage",
                files::PathStyle::kPosix,
                "/opt/zj/bin/",
                {"/usr/share/zelvok-jtag/trap.bin", "/home/u/.local/share/zelvok-jtag/trap.bin"},
                kPosixPlaces,
                "/usr/share/zelvok-jtag/trap.bin"},
        OwnCase{"WindowsBesideTheExe",
                files::PathStyle::kWindows,
                "C:\\Tools\\Zelvok\\",
                {"C:\\Users\\u\\AppData\\Local\\Zelvok Jtag\\trap.bin"},
                {"C:\\Tools\\Zelvok\\trap.bin", "C:\\ProgramData\\Zelvok Jtag\\trap.bin"},
                "C:\\Tools\\Zelvok\\trap.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
