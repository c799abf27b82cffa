// Where connect looks for trap.bin: beside the executable, then the user's and the system's
// data directories, the first that has it; and what the trap interface relies on.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "target/trap_image.h"
#include "target/trap_interface.h"

namespace {

using Paths = std::vector<std::string>;

struct SearchCase {
  const char* name;
  std::map<std::string, std::string> environment;
  std::set<std::string> files;
  Paths candidates;
  std::string found;
};

class TrapSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(TrapSearch, TakesTheFirstPlaceThatHasIt) {
  const SearchCase& c = GetParam();
  target::TrapSearchEnvironment env;
  env.executable_directory = "/opt/zj/bin/";
  env.getenv = [&c](const char* variable) -> std::optional<std::string> {
    const auto it = c.environment.find(variable);
    if (it == c.environment.end()) return std::nullopt;
    return it->second;
  };
  env.is_file = [&c](const std::string& path) { return c.files.count(path) > 0; };
  EXPECT_EQ(target::TrapImageCandidates("trap.bin", env), c.candidates);
  EXPECT_EQ(target::FindTrapImage("trap.bin", env), c.found);
}

const Paths kDefaults = {"/opt/zj/bin/trap.bin", "/home/u/.local/share/zelvok-jtag/trap.bin",
                         "/usr/local/share/zelvok-jtag/trap.bin",
                         "/usr/share/zelvok-jtag/trap.bin"};

INSTANTIATE_TEST_SUITE_P(
    Places, TrapSearch,
    ::testing::Values(
        SearchCase{"BesideTheExecutableFirst",
                   {{"HOME", "/home/u"}},
                   {"/opt/zj/bin/trap.bin", "/home/u/.local/share/zelvok-jtag/trap.bin"},
                   kDefaults,
                   "/opt/zj/bin/trap.bin"},
        SearchCase{"ThenTheUsersDataHome",
                   {{"HOME", "/home/u"}},
                   {"/home/u/.local/share/zelvok-jtag/trap.bin", "/usr/share/zelvok-jtag/trap.bin"},
                   kDefaults,
                   "/home/u/.local/share/zelvok-jtag/trap.bin"},
        SearchCase{"ThenTheSystemsInOrder",
                   {{"HOME", "/home/u"}},
                   {"/usr/share/zelvok-jtag/trap.bin"},
                   kDefaults,
                   "/usr/share/zelvok-jtag/trap.bin"},
        SearchCase{"NowhereGivesTheOneBesideTheExecutable",
                   {{"HOME", "/home/u"}},
                   {},
                   kDefaults,
                   "/opt/zj/bin/trap.bin"},
        SearchCase{
            "TheVariablesReplaceTheDefaults",
            {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data/u/"}, {"XDG_DATA_DIRS", "/a:/b/"}},
            {"/b/zelvok-jtag/trap.bin"},
            {"/opt/zj/bin/trap.bin", "/data/u/zelvok-jtag/trap.bin", "/a/zelvok-jtag/trap.bin",
             "/b/zelvok-jtag/trap.bin"},
            "/b/zelvok-jtag/trap.bin"},
        // Relative entries would make the image depend on the working directory.
        SearchCase{"RelativeAndEmptyEntriesAreIgnored",
                   {{"XDG_DATA_HOME", "data"}, {"XDG_DATA_DIRS", ":share::/c"}},
                   {"data/zelvok-jtag/trap.bin", "share/zelvok-jtag/trap.bin"},
                   {"/opt/zj/bin/trap.bin", "/c/zelvok-jtag/trap.bin"},
                   "/opt/zj/bin/trap.bin"},
        SearchCase{"EmptyVariablesMeanTheDefaults",
                   {{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}, {"XDG_DATA_DIRS", ""}},
                   {},
                   kDefaults,
                   "/opt/zj/bin/trap.bin"},
        SearchCase{"NoHomeNoDataHome",
                   {},
                   {},
                   {"/opt/zj/bin/trap.bin", "/usr/local/share/zelvok-jtag/trap.bin",
                    "/usr/share/zelvok-jtag/trap.bin"},
                   "/opt/zj/bin/trap.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrapImageAt, NamesAndOpensExactlyThatPath) {
  const target::TrapImageSource source = target::TrapImageAt("../boards/x.img");
  EXPECT_EQ(source.name, "../boards/x.img");
  EXPECT_EQ(source.locate(source.name), "../boards/x.img");
}

struct WptrCase {
  const char* name;
  std::uint32_t wptr;
  bool plausible;
};

class TrapWorkspace : public ::testing::TestWithParam<WptrCase> {};

TEST_P(TrapWorkspace, IsPlausibleOnlyWhereAConnectCanHavePutIt) {
  EXPECT_EQ(target::TrapWptrPlausible(GetParam().wptr), GetParam().plausible);
}

INSTANTIATE_TEST_SUITE_P(Pointers, TrapWorkspace,
                         ::testing::Values(WptrCase{"EmptyImage", 0x80000148, true},
                                           WptrCase{"BelowAnyImage", 0x80000144, false},
                                           WptrCase{"NotAWord", 0x8000014A, false},
                                           WptrCase{"Zero", 0, false},
                                           WptrCase{"BufferEndsAtTheTop", 0xFFFFEFE4, true},
                                           WptrCase{"BufferPastTheTop", 0xFFFFEFE8, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
