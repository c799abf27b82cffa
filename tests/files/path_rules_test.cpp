// Both systems' path rules, on every system: where a directory ends, how a name joins one, and
// which paths hold from any working directory.
#include "files/path_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using files::PathStyle;

struct DirectoryCase {
  const char* name;
  PathStyle style;
  const char* path;
  const char* directory_of;  // where a temporary beside it goes
  const char* part;          // the path up to and with its last separator
};

class PathDirectory : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(PathDirectory, EndsWhereTheSystemsSeparatorsSay) {
  const DirectoryCase& c = GetParam();
  EXPECT_EQ(files::DirectoryOf(c.path, c.style), c.directory_of);
  EXPECT_EQ(files::DirectoryPart(c.path, c.style), c.part);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathDirectory,
    ::testing::Values(
        DirectoryCase{"PosixBareName", PathStyle::kPosix, "dump.bin", ".", ""},
        DirectoryCase{"PosixInTheRoot", PathStyle::kPosix, "/dump.bin", "/", "/"},
        DirectoryCase{"PosixNested", PathStyle::kPosix, "/home/u/dump.bin", "/home/u", "/home/u/"},
        DirectoryCase{"PosixBackslashIsAName", PathStyle::kPosix, "a\\b.bin", ".", ""},
        DirectoryCase{"WindowsBareName", PathStyle::kWindows, "dump.bin", ".", ""},
        DirectoryCase{"WindowsDriveCurrentDirectory", PathStyle::kWindows, "C:dump.bin", "C:", ""},
        DirectoryCase{"WindowsDriveRoot", PathStyle::kWindows, "C:\\dump.bin", "C:\\", "C:\\"},
        DirectoryCase{"WindowsNested", PathStyle::kWindows, "C:\\Users\\u\\dump.bin",
                      "C:\\Users\\u", "C:\\Users\\u\\"},
        DirectoryCase{"WindowsForwardSlash", PathStyle::kWindows, "C:/tmp/dump.bin", "C:/tmp",
                      "C:/tmp/"}),
    [](const auto& info) { return std::string(info.param.name); });

struct JoinCase {
  const char* name;
  PathStyle style;
  const char* directory;
  const char* joined;  // with the name "x"
};

class PathJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(PathJoin, PutsOneSeparatorBetween) {
  EXPECT_EQ(files::InDirectory(GetParam().directory, "x", GetParam().style), GetParam().joined);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, PathJoin,
    ::testing::Values(
        JoinCase{"PosixAddsOne", PathStyle::kPosix, "/usr/share", "/usr/share/x"},
        JoinCase{"PosixKeepsItsOwn", PathStyle::kPosix, "/usr/share/", "/usr/share/x"},
        JoinCase{"PosixRoot", PathStyle::kPosix, "/", "/x"},
        JoinCase{"WindowsAddsABackslash", PathStyle::kWindows, "C:\\Data", "C:\\Data\\x"},
        JoinCase{"WindowsKeepsASlash", PathStyle::kWindows, "C:/Data/", "C:/Data/x"},
        JoinCase{"WindowsDriveRoot", PathStyle::kWindows, "C:\\", "C:\\x"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AbsoluteCase {
  const char* name;
  PathStyle style;
  const char* path;
  bool absolute;
};

class PathAbsolute : public ::testing::TestWithParam<AbsoluteCase> {};

TEST_P(PathAbsolute, OnlyWhatNoWorkingDirectoryChanges) {
  EXPECT_EQ(files::IsAbsolute(GetParam().path, GetParam().style), GetParam().absolute);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathAbsolute,
    ::testing::Values(AbsoluteCase{"PosixRooted", PathStyle::kPosix, "/usr/share", true},
                      AbsoluteCase{"PosixRelative", PathStyle::kPosix, "share", false},
                      AbsoluteCase{"PosixEmpty", PathStyle::kPosix, "", false},
                      AbsoluteCase{"PosixDriveIsAName", PathStyle::kPosix, "C:\\Data", false},
                      AbsoluteCase{"WindowsDrive", PathStyle::kWindows, "C:\\Data", true},
                      AbsoluteCase{"WindowsDriveSlash", PathStyle::kWindows, "C:/Data", true},
                      AbsoluteCase{"WindowsShare", PathStyle::kWindows, "\\\\server\\share", true},
                      AbsoluteCase{"WindowsDriveRelative", PathStyle::kWindows, "C:Data", false},
                      AbsoluteCase{"WindowsRootOfTheCurrentDrive", PathStyle::kWindows, "\\Data",
                                   false},
                      AbsoluteCase{"WindowsEmpty", PathStyle::kWindows, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
