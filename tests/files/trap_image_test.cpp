// Where connect looks for trap.bin: beside the executable, then the user's and the system's
// data directories (on Windows the user's local application data and the machine's program
// data, under "Zelvok Jtag\"), the first that has it.
// The rules are data, so both systems' are checked on every system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "files/trap_image.h"
#include "tests/support/scratch_dir.h"

namespace {

using Paths = std::vector<std::string>;

constexpr files::PathStyle kWindows = files::PathStyle::kWindows;
inline constexpr const char* kWindowsExe = "C:\\Tools\\Zelvok\\";

struct SearchCase {
  const char* name;
  std::map<std::string, std::string> environment;
  std::set<std::string> files;
  Paths candidates;
  std::string found;
  files::PathStyle style = files::PathStyle::kPosix;
  const char* executable_directory = "/opt/zj/bin/";
};

class TrapSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(TrapSearch, TakesTheFirstPlaceThatHasIt) {
  const SearchCase& c = GetParam();
  files::TrapSearchEnvironment env;
  env.style = c.style;
  env.executable_directory = c.executable_directory;
  env.getenv = [&c](const char* variable) -> std::optional<std::string> {
    const auto it = c.environment.find(variable);
    if (it == c.environment.end()) return std::nullopt;
    return it->second;
  };
  env.is_file = [&c](const std::string& path) { return c.files.count(path) > 0; };
  EXPECT_EQ(files::TrapImageCandidates("trap.bin", env), c.candidates);
  EXPECT_EQ(files::FindTrapImage("trap.bin", env), c.found);
}

const std::map<std::string, std::string> kUsual = {{"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"},
                                                   {"PROGRAMDATA", "C:\\ProgramData"},
                                                   {"XDG_DATA_HOME", "/home/u/.local/share"},
                                                   {"HOME", "/home/u"}};
const Paths kUsualPlaces = {"C:\\Tools\\Zelvok\\trap.bin",
                            "C:\\Users\\u\\AppData\\Local\\Zelvok Jtag\\trap.bin",
                            "C:\\ProgramData\\Zelvok Jtag\\trap.bin"};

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
                   "/opt/zj/bin/trap.bin"},
        SearchCase{"WindowsBesideTheExeFirst",
                   kUsual,
                   {"C:\\Tools\\Zelvok\\trap.bin", "C:\\ProgramData\\Zelvok Jtag\\trap.bin"},
                   kUsualPlaces,
                   "C:\\Tools\\Zelvok\\trap.bin",
                   kWindows,
                   kWindowsExe},
        SearchCase{"WindowsThenTheUsersLocalAppData",
                   kUsual,
                   {"C:\\Users\\u\\AppData\\Local\\Zelvok Jtag\\trap.bin",
                    "C:\\ProgramData\\Zelvok Jtag\\trap.bin"},
                   kUsualPlaces,
                   "C:\\Users\\u\\AppData\\Local\\Zelvok Jtag\\trap.bin",
                   kWindows,
                   kWindowsExe},
        SearchCase{"WindowsThenTheMachinesProgramData",
                   kUsual,
                   {"C:\\ProgramData\\Zelvok Jtag\\trap.bin"},
                   kUsualPlaces,
                   "C:\\ProgramData\\Zelvok Jtag\\trap.bin",
                   kWindows,
                   kWindowsExe},
        // A relative or missing variable would make the image depend on the working directory;
        // the XDG variables mean nothing here. None found: the place beside the .exe is named.
        SearchCase{"WindowsRelativeOrMissingDirectoriesAreLeftOut",
                   {{"LOCALAPPDATA", "AppData\\Local"}, {"XDG_DATA_HOME", "/home/u/.local"}},
                   {},
                   {"C:\\Tools\\Zelvok\\trap.bin"},
                   "C:\\Tools\\Zelvok\\trap.bin",
                   kWindows,
                   kWindowsExe},
        SearchCase{"WindowsANetworkShareAndATrailingSeparator",
                   {{"LOCALAPPDATA", "\\\\server\\home\\u\\"}, {"PROGRAMDATA", "D:\\Data\\"}},
                   {},
                   {"C:\\Tools\\Zelvok\\trap.bin", "\\\\server\\home\\u\\Zelvok Jtag\\trap.bin",
                    "D:\\Data\\Zelvok Jtag\\trap.bin"},
                   "C:\\Tools\\Zelvok\\trap.bin",
                   kWindows,
                   kWindowsExe}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrapImageProblem, NamesThePathAndForASearchEveryPlaceInOrder) {
  files::TrapImageSource searched;
  searched.locate = [](const std::string&) { return std::string("/opt/zj/bin/trap.bin"); };
  searched.places = [](const std::string&) {
    return Paths{"/opt/zj/bin/trap.bin", "/home/u/.local/share/zelvok-jtag/trap.bin",
                 "/usr/share/zelvok-jtag/trap.bin"};
  };
  EXPECT_EQ(files::TrapImageProblem(searched, "trap.bin", "/opt/zj/bin/trap.bin",
                                    "No such file or directory"),
            "cannot read /opt/zj/bin/trap.bin: No such file or directory; searched, in order: "
            "/opt/zj/bin/trap.bin, /home/u/.local/share/zelvok-jtag/trap.bin, "
            "/usr/share/zelvok-jtag/trap.bin");
  EXPECT_EQ(
      files::TrapImageProblem(files::TrapImageAt("x.img"), "x.img", "x.img", "Permission denied"),
      "cannot read x.img: Permission denied");
}

// A search that found the image nowhere leads with what is wrong and what to do: the tool's own
// handler comes with it, and a user's own is found first at the user's place.
struct NowhereCase {
  const char* name;
  Paths places;
  files::PathStyle style;
  const char* reason;
};

class TrapImageNowhere : public ::testing::TestWithParam<NowhereCase> {};

TEST_P(TrapImageNowhere, SaysWhatToDoThenEveryPlaceSearched) {
  const NowhereCase& c = GetParam();
  files::TrapImageSource searched;
  searched.locate = [&c](const std::string&) { return c.places.front(); };
  searched.places = [&c](const std::string&) { return c.places; };
  searched.is_file = [](const std::string&) { return false; };
  searched.style = c.style;
  EXPECT_EQ(
      files::TrapImageProblem(searched, "trap.bin", c.places.front(), "No such file or directory"),
      c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, TrapImageNowhere,
    ::testing::Values(
        NowhereCase{"Linux",
                    {"/usr/bin/trap.bin", "/home/u/.local/share/zelvok-jtag/trap.bin",
                     "/usr/local/share/zelvok-jtag/trap.bin", "/usr/share/zelvok-jtag/trap.bin"},
                    files::PathStyle::kPosix,
                    "no trap.bin found, and erase and write need it: the tool's own trap handler "
                    "comes with it (the package installs it as /usr/share/zelvok-jtag/trap.bin; "
                    "install the package again), or put a trap.bin of your own at "
                    "/home/u/.local/share/zelvok-jtag/trap.bin or beside the program, where it is "
                    "found first; searched, in order: /usr/bin/trap.bin, "
                    "/home/u/.local/share/zelvok-jtag/trap.bin, "
                    "/usr/local/share/zelvok-jtag/trap.bin, /usr/share/zelvok-jtag/trap.bin"},
        NowhereCase{
            "Windows",
            {"C:\\Tools\\Zelvok\\trap.bin", "C:\\Users\\u\\AppData\\Local\\Zelvok Jtag\\trap.bin",
             "C:\\ProgramData\\Zelvok Jtag\\trap.bin"},
            files::PathStyle::kWindows,
            "no trap.bin found, and erase and write need it: the tool's own trap handler "
            "comes with it (in the ZIP, beside the .exe files; unpack the whole ZIP "
            "again), or put a trap.bin of your own at "
            "C:\\Users\\u\\AppData\\Local\\Zelvok Jtag\\trap.bin or beside the "
            "program, where it is found first; searched, in order: "
            "C:\\Tools\\Zelvok\\trap.bin, "
            "C:\\Users\\u\\AppData\\Local\\Zelvok Jtag\\trap.bin, "
            "C:\\ProgramData\\Zelvok Jtag\\trap.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadTrapImage, TakesTheWholeFileAndRefusesWhatNoTrapHandlerIs) {
  testing_support::ScratchDir dir("zelvok-trap-read");
  ASSERT_TRUE(dir.ok());
  std::ofstream(dir.Path("trap.bin"), std::ios::binary) << "ST20";
  const files::TrapImageRead good = files::ReadTrapImage(dir.Path("trap.bin"));
  EXPECT_TRUE(good.ok);
  EXPECT_EQ(good.bytes, (std::vector<std::uint8_t>{'S', 'T', '2', '0'}));

  // One byte short of 1 MiB is still a trap image; 1 MiB is not.
  for (const std::uint64_t size : {std::uint64_t{0xFFFFF}, std::uint64_t{0x100000}}) {
    SCOPED_TRACE(size);
    std::ofstream(dir.Path("edge.bin")).put('x');
    std::filesystem::resize_file(dir.Path("edge.bin"), size);
    const files::TrapImageRead edge = files::ReadTrapImage(dir.Path("edge.bin"));
    EXPECT_EQ(edge.ok, size == 0xFFFFF);
    EXPECT_EQ(edge.bytes.size(), edge.ok ? size : 0u);
  }

  std::ofstream(dir.Path("huge.bin")).put('x');
  std::filesystem::resize_file(dir.Path("huge.bin"), 1 << 30);  // sparse: 1 GiB
  const files::TrapImageRead huge = files::ReadTrapImage(dir.Path("huge.bin"));
  EXPECT_TRUE(huge.opened);
  EXPECT_FALSE(huge.ok);
  EXPECT_EQ(huge.length, 1u << 30);
  EXPECT_TRUE(huge.bytes.empty());
  EXPECT_EQ(huge.error,
            "1073741824 bytes, 1 MiB or more, which no trap handler is: it must fit into the "
            "board's RAM from the trap's load address on, with its mailbox after it");

  const files::TrapImageRead missing = files::ReadTrapImage(dir.Path("missing.bin"));
  EXPECT_FALSE(missing.opened);
  EXPECT_EQ(missing.error, "No such file or directory");
}

TEST(TrapImageAt, NamesAndOpensExactlyThatPath) {
  const files::TrapImageSource source = files::TrapImageAt("../boards/x.img");
  EXPECT_EQ(source.name, "../boards/x.img");
  EXPECT_EQ(source.locate(source.name), "../boards/x.img");
}

}  // namespace
