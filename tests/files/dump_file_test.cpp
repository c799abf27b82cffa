// A dump replaces its file only whole and on the disk, keeps what the user owns, and never
// leaves a temporary file behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/dump_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr uid_t kNobody = 65534;  // Debian's nobody and nogroup
constexpr gid_t kNogroup = 65534;
const Bytes kOld = {'o', 'l', 'd'};

// The real calls, written down in order, with an optional disk that fills up and an optional
// file system without unnamed files.
class WatchedCalls final : public files::FileCalls {
 public:
  std::vector<std::string> calls;
  std::optional<std::size_t> disk_room;  // bytes the disk takes before ENOSPC
  bool no_unnamed_files = false;         // O_TMPFILE answers EOPNOTSUPP, as on some file systems
  int unnamed_error = 0;                 // what O_TMPFILE answers instead, when set
  std::vector<int> create_errors;        // what the next creates answer, before the real ones
  std::vector<int> name_errors;          // what the next links of the unnamed file answer
  int replace_error = 0;
  int sync_error = 0;              // what syncing the directory answers, when set
  std::vector<std::string> paths;  // every directory and temporary name asked for

  int CreateUnnamed(const std::string& directory, files::FileHandle& handle) override {
    calls.push_back("create unnamed");
    paths.push_back(directory);
    if (no_unnamed_files) return EOPNOTSUPP;
    if (unnamed_error != 0) return unnamed_error;
    return FileCalls::CreateUnnamed(directory, handle);
  }
  int CreateNew(const std::string& path, files::FileHandle& handle) override {
    calls.push_back("create " + Leaf(path));
    paths.push_back(path);
    if (const int error = Next(create_errors)) return error;
    return FileCalls::CreateNew(path, handle);
  }
  int NameUnnamed(files::FileHandle handle, const std::string& name) override {
    calls.push_back("name " + Leaf(name));
    if (const int error = Next(name_errors)) return error;
    return FileCalls::NameUnnamed(handle, name);
  }
  int Write(files::FileHandle handle, const void* data, std::size_t size,
            std::size_t& written) override {
    if (calls.empty() || calls.back() != "write") calls.push_back("write");
    if (disk_room) {
      if (*disk_room == 0) {
        written = 0;
        return ENOSPC;
      }
      size = std::min(size, *disk_room);
      *disk_room -= size;
    }
    return FileCalls::Write(handle, data, size, written);
  }
  int Flush(files::FileHandle handle) override {
    calls.push_back("flush");
    return FileCalls::Flush(handle);
  }
  int KeepOwnership(files::FileHandle handle, const files::FileOwnership& ownership) override {
    calls.push_back("keep owner and mode");
    return FileCalls::KeepOwnership(handle, ownership);
  }
  int Close(files::FileHandle handle) override {
    calls.push_back("close");
    return FileCalls::Close(handle);
  }
  int Replace(const std::string& from, const std::string& to, bool existing) override {
    calls.push_back("replace " + Leaf(to));
    if (replace_error != 0) return replace_error;
    return FileCalls::Replace(from, to, existing);
  }
  int SyncDirectory(const std::string& directory) override {
    calls.push_back("sync directory");
    if (sync_error != 0) return sync_error;
    return FileCalls::SyncDirectory(directory);
  }
  int Remove(const std::string& path) override {
    calls.push_back("remove");
    return FileCalls::Remove(path);
  }

 private:
  static int Next(std::vector<int>& errors) {
    if (errors.empty()) return 0;
    const int error = errors.front();
    errors.erase(errors.begin());
    return error;
  }
  static std::string Leaf(const std::string& path) {
    const std::string leaf = fs::path(path).filename().string();
    return leaf.rfind(files::kTemporaryPrefix, 0) == 0 ? "temporary" : leaf;
  }
};

// Runs `body` in a child process and returns its exit status; -1 when it did not exit.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DumpFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.ok()); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  testing_support::ScratchDir dir{"zelvok-dump"};
  const Bytes image = Bytes(100000, 0xA5);
};

// The two ways a temporary file is made: unnamed where the file system can, named elsewhere.
struct WayCase {
  const char* name;
  bool unnamed_files;
  std::vector<std::string> calls;  // of a dump to a new file, in order
  std::size_t names_while_prepared;
};

class DumpFileWay : public DumpFileTest, public ::testing::WithParamInterface<WayCase> {};

TEST_P(DumpFileWay, PutsTheDataOnTheDiskBeforeTheNameAndTheNameBeforeSuccess) {
  WatchedCalls calls;
  calls.no_unnamed_files = !GetParam().unnamed_files;
  files::DumpFile dump(calls);
  std::vector<std::string> names;
  dump.WatchTemporaryName([&names](const std::string& path) {
    names.push_back(fs::path(path).filename().string().substr(0, 4));
  });
  ASSERT_TRUE(dump.Prepare(dir.Path("dump.bin")));
  EXPECT_EQ(Names().size(), GetParam().names_while_prepared);
  ASSERT_TRUE(dump.Commit(image.data(), image.size()));
  EXPECT_EQ(calls.calls, GetParam().calls);
  EXPECT_EQ(names, (std::vector<std::string>{".zj-", ""}));  // told its name, then that it is gone
  EXPECT_EQ(ReadFile(dir.Path("dump.bin")), image);
  EXPECT_EQ(Names(), std::vector<std::string>{"dump.bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DumpFileWay,
    ::testing::Values(WayCase{"Unnamed",
                              true,
                              {"create unnamed", "write", "flush", "name temporary", "close",
                               "replace dump.bin", "sync directory"},
                              0},
                      WayCase{"Named",
                              false,
                              {"create unnamed", "create temporary", "write", "flush", "close",
                               "replace dump.bin", "sync directory"},
                              1}),
    [](const auto& info) { return std::string(info.param.name); });

// A program killed while it reads the board leaves no file at all behind it.
TEST_F(DumpFileTest, AKilledProgramLeavesNothingBeside) {
  WriteFile(dir.Path("dump.bin"), kOld);
  const int status = InChild([&] {
    files::DumpFile dump;
    if (!dump.Prepare(dir.Path("dump.bin"))) return 3;
    ::raise(SIGKILL);
    return 4;
  });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(Names(), std::vector<std::string>{"dump.bin"});
  EXPECT_EQ(ReadFile(dir.Path("dump.bin")), kOld);
}

TEST_F(DumpFileTest, AReplacedFileGetsItsOwnerAndModeBeforeTheDataIsSynced) {
  WriteFile(dir.Path("dump.bin"), kOld);
  fs::permissions(dir.Path("dump.bin"), fs::perms::owner_read | fs::perms::owner_write);
  WatchedCalls calls;
  files::DumpFile dump(calls);
  ASSERT_TRUE(dump.Prepare(dir.Path("dump.bin")));
  ASSERT_TRUE(dump.Commit(image.data(), image.size()));
  EXPECT_EQ(std::vector<std::string>(calls.calls.begin() + 2, calls.calls.begin() + 4),
            (std::vector<std::string>{"keep owner and mode", "flush"}));
  EXPECT_EQ(fs::status(dir.Path("dump.bin")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

class AReplacedDump : public DumpFileTest, public ::testing::WithParamInterface<mode_t> {};

// Every mode bit comes back, the set-id and sticky bits too: a change of owner clears the
// set-id bits, so the mode must be put back after it, and whole.
TEST_P(AReplacedDump, KeepsEveryBitOfTheOldMode) {
  WriteFile(dir.Path("dump.bin"), kOld);
  ASSERT_EQ(::chmod(dir.Path("dump.bin").c_str(), GetParam()), 0);
  struct stat before {};
  ASSERT_EQ(::stat(dir.Path("dump.bin").c_str(), &before), 0);
  files::DumpFile dump;
  ASSERT_TRUE(dump.Prepare(dir.Path("dump.bin")));
  ASSERT_TRUE(dump.Commit(image.data(), image.size()));
  struct stat after {};
  ASSERT_EQ(::stat(dir.Path("dump.bin").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(ReadFile(dir.Path("dump.bin")), image);
}

INSTANTIATE_TEST_SUITE_P(Modes, AReplacedDump, ::testing::Values(0640, 04755, 02750, 01644, 06775),
                         [](const auto& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Mode%04o",
                                         static_cast<unsigned>(info.param));
                           return std::string(name);
                         });

struct HalfWayCase {
  const char* name;
  bool old_file;
};

class DumpFailingHalfWay : public DumpFileTest,
                           public ::testing::WithParamInterface<HalfWayCase> {};

TEST_P(DumpFailingHalfWay, LeavesNoTemporaryAndTheOldFileAsItWas) {
  if (GetParam().old_file) WriteFile(dir.Path("dump.bin"), kOld);
  const auto expected_names =
      GetParam().old_file ? std::vector<std::string>{"dump.bin"} : std::vector<std::string>{};
  // A full disk, as the file system reports it, with either way of making the temporary.
  for (const bool unnamed : {true, false}) {
    WatchedCalls calls;
    calls.disk_room = image.size() / 2;
    calls.no_unnamed_files = !unnamed;
    files::DumpFile dump(calls);
    ASSERT_TRUE(dump.Prepare(dir.Path("dump.bin")));
    EXPECT_FALSE(dump.Commit(image.data(), image.size()));
    EXPECT_EQ(dump.Error(), "No space left on device");
    EXPECT_EQ(Names(), expected_names);
  }
  // A file size limit, as the kernel enforces it, in a child process of its own.
  const int status = InChild([&] {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = image.size() / 3;
    std::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    files::DumpFile dump;
    if (!dump.Prepare(dir.Path("dump.bin"))) return 3;
    return dump.Commit(image.data(), image.size()) ? 4 : 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Names(), expected_names);
  if (GetParam().old_file) {
    EXPECT_EQ(ReadFile(dir.Path("dump.bin")), kOld);
  }
}

INSTANTIATE_TEST_SUITE_P(Destinations, DumpFailingHalfWay,
                         ::testing::Values(HalfWayCase{"NewFile", false},
                                           HalfWayCase{"ReplacingAFile", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DumpFileTest, APreparedDumpNeverCommittedLeavesNothing) {
  WriteFile(dir.Path("dump.bin"), kOld);
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    WatchedCalls calls;
    calls.no_unnamed_files = !unnamed;
    {
      files::DumpFile dump(calls);
      ASSERT_TRUE(dump.Prepare(dir.Path("dump.bin")));
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"dump.bin"});
    EXPECT_EQ(ReadFile(dir.Path("dump.bin")), kOld);
  }
}

TEST_F(DumpFileTest, ANameOf250BytesWorksAndItsTemporaryIsShort) {
  const std::string name = std::string(246, 'n') + ".bin";
  WatchedCalls calls;
  files::DumpFile dump(calls);
  ASSERT_TRUE(dump.Prepare(dir.Path(name.c_str())));
  for (const std::string& present : Names()) EXPECT_LE(present.size(), name.size()) << present;
  ASSERT_TRUE(dump.Commit(image.data(), image.size()));
  EXPECT_EQ(Names(), std::vector<std::string>{name});
}

TEST_F(DumpFileTest, AFileTheUserMayNotWriteIsNotReplaced) {
  WriteFile(dir.Path("dump.bin"), kOld);
  // Root may write any file; the rule is for the users who may not, so run as one where this
  // test can.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);            // nobody may create files here
    ASSERT_EQ(::chmod(dir.Path("dump.bin").c_str(), 0644), 0);  // but not write this one
  } else {
    ASSERT_EQ(::chmod(dir.Path("dump.bin").c_str(), 0444), 0);
  }
  const int status = InChild([&] {
    if (root && (::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)) return 2;
    files::DumpFile dump;
    if (dump.Prepare(dir.Path("dump.bin"))) return 3;
    return dump.Error() == "Permission denied" ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(dir.Path("dump.bin")), kOld);
  EXPECT_EQ(Names(), std::vector<std::string>{"dump.bin"});
}

TEST_F(DumpFileTest, AReplacedFileKeepsItsOwnerAndGroupWhenRunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  WriteFile(dir.Path("dump.bin"), kOld);
  ASSERT_EQ(::chown(dir.Path("dump.bin").c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(::chmod(dir.Path("dump.bin").c_str(), 0640), 0);
  files::DumpFile dump;
  ASSERT_TRUE(dump.Prepare(dir.Path("dump.bin")));
  ASSERT_TRUE(dump.Commit(image.data(), image.size()));
  struct stat seen {};
  ASSERT_EQ(::stat(dir.Path("dump.bin").c_str(), &seen), 0);
  EXPECT_EQ(seen.st_uid, kNobody);
  EXPECT_EQ(seen.st_gid, kNogroup);
  EXPECT_EQ(seen.st_mode & 07777, 0640u);
}

// The real calls, with the test's directory taken for one of sysfs.
class KernelDirectory final : public files::FileCalls {
 public:
  explicit KernelDirectory(std::string directory) : directory_(std::move(directory)) {}
  int KernelFileSystem(const std::string& path, std::string& name) override {
    const int error = FileCalls::KernelFileSystem(path, name);
    if (error == 0 && path.rfind(directory_, 0) == 0) name = "sysfs";
    return error;
  }

 private:
  std::string directory_;
};

// A write to the kernel's own files changes a setting, or fails only once the board was read:
// whatever such a path looks like (a file, a pipe), no dump goes there, and a new name counts
// where its directory lies.
TEST_F(DumpFileTest, NothingInTheKernelsOwnFilesTakesADump) {
  WriteFile(dir.Path("setting"), kOld);
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  KernelDirectory calls(dir.path().string());
  const char* file = "it is a file of sysfs, the kernel's own files: a dump cannot be kept there";
  struct Case {
    const char* name;
    const char* error;
  } cases[] = {{"setting", file},
               {"fifo", file},
               {"new.bin",
                "its directory lies in sysfs, the kernel's own files: a dump cannot be kept "
                "there"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files::DumpFile dump(calls);
    EXPECT_FALSE(dump.Check(dir.Path(c.name)));
    EXPECT_EQ(dump.Error(), c.error);
    EXPECT_FALSE(dump.Prepare(dir.Path(c.name)));
    EXPECT_EQ(dump.Error(), c.error);
  }
  EXPECT_EQ(ReadFile(dir.Path("setting")), kOld);
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "setting"}));
}

TEST_F(DumpFileTest, AReadOnlyDirectoryIsFoundBeforeAnyData) {
  if (::geteuid() == 0) {
    const int status = InChild([&] {
      if (::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) return 2;
      files::DumpFile dump;
      return !dump.Prepare(dir.Path("dump.bin")) && dump.Error() == "Permission denied" ? 0 : 3;
    });
    EXPECT_EQ(status, 0);  // the scratch directory is root's, mode 0700
  } else {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
    files::DumpFile dump;
    EXPECT_FALSE(dump.Prepare(dir.Path("dump.bin")));
    EXPECT_EQ(dump.Error(), "Permission denied");
    ::chmod(dir.path().c_str(), 0700);
  }
  EXPECT_TRUE(Names().empty());
}

// The ways a kernel or file system says it has no unnamed files: the named temporary serves.
class NoUnnamedFiles : public DumpFileTest, public ::testing::WithParamInterface<int> {};

TEST_P(NoUnnamedFiles, TheNamedTemporaryServes) {
  WatchedCalls calls;
  calls.unnamed_error = GetParam();
  files::DumpFile dump(calls);
  ASSERT_TRUE(dump.Prepare(dir.Path("dump.bin"))) << dump.Error();
  ASSERT_TRUE(dump.Commit(image.data(), image.size())) << dump.Error();
  EXPECT_EQ(ReadFile(dir.Path("dump.bin")), image);
  EXPECT_EQ(Names(), std::vector<std::string>{"dump.bin"});
}

INSTANTIATE_TEST_SUITE_P(Errors, NoUnnamedFiles, ::testing::Values(EOPNOTSUPP, EISDIR, EINVAL),
                         [](const auto& info) { return std::string(strerrorname_np(info.param)); });

// Random names taken by another run are skipped: one clash does not end the dump.
class ANameTaken : public DumpFileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ANameTaken, IsSkippedForTheNext) {
  WatchedCalls calls;
  calls.no_unnamed_files = !GetParam();
  calls.create_errors = {EEXIST};
  calls.name_errors = {EEXIST};
  files::DumpFile dump(calls);
  ASSERT_TRUE(dump.Prepare(dir.Path("dump.bin"))) << dump.Error();
  ASSERT_TRUE(dump.Commit(image.data(), image.size())) << dump.Error();
  EXPECT_EQ(ReadFile(dir.Path("dump.bin")), image);
  EXPECT_EQ(Names(), std::vector<std::string>{"dump.bin"});
}

INSTANTIATE_TEST_SUITE_P(Ways, ANameTaken, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

TEST_F(DumpFileTest, AFailedRenameLeavesNoTemporaryAndTheOldFile) {
  WriteFile(dir.Path("dump.bin"), kOld);
  for (const bool unnamed : {true, false}) {
    WatchedCalls calls;
    calls.no_unnamed_files = !unnamed;
    calls.replace_error = EXDEV;
    files::DumpFile dump(calls);
    ASSERT_TRUE(dump.Prepare(dir.Path("dump.bin")));
    EXPECT_FALSE(dump.Commit(image.data(), image.size()));
    EXPECT_EQ(dump.Error(), "Invalid cross-device link");
    EXPECT_EQ(Names(), std::vector<std::string>{"dump.bin"});  // before the dump object goes
    EXPECT_EQ(ReadFile(dir.Path("dump.bin")), kOld);
  }
}

// A file system that cannot sync a directory (EINVAL) keeps the rename as durable as it makes
// it; any other error is one: the dump is not known to be on the disk.
struct SyncCase {
  const char* name;
  int error;
  bool committed;
  const char* why;
};

class DirectorySync : public DumpFileTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(DirectorySync, FailsTheDumpOnlyForARealError) {
  WatchedCalls calls;
  calls.sync_error = GetParam().error;
  files::DumpFile dump(calls);
  ASSERT_TRUE(dump.Prepare(dir.Path("dump.bin")));
  EXPECT_EQ(dump.Commit(image.data(), image.size()), GetParam().committed);
  EXPECT_EQ(dump.Error(), GetParam().why);
  EXPECT_EQ(ReadFile(dir.Path("dump.bin")), image);
}

INSTANTIATE_TEST_SUITE_P(Errors, DirectorySync,
                         ::testing::Values(SyncCase{"CannotSyncADirectory", EINVAL, true, ""},
                                           SyncCase{"InputOutputError", EIO, false,
                                                    "Input/output error"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The root directory keeps its separator: the temporary goes to "/", named "/.zj-...".
TEST(DumpFileInTheRoot, AsksForTheRootDirectory) {
  WatchedCalls calls;
  calls.unnamed_error = EINVAL;    // then the named temporary
  calls.create_errors = {EACCES};  // and nothing is created
  files::DumpFile dump(calls);
  EXPECT_FALSE(dump.Prepare("/zelvok-no-such-dump.bin"));
  ASSERT_EQ(calls.paths.size(), 2u);
  EXPECT_EQ(calls.paths[0], "/");
  EXPECT_EQ(calls.paths[1].rfind(std::string("/") + files::kTemporaryPrefix, 0), 0u)
      << calls.paths[1];
}

// A user who may not give the file away still keeps its shared group: the replaced dump stays
// the group's, not the user's own group.
TEST_F(DumpFileTest, AReplacedFileKeepsItsSharedGroupForAUserWhoIsNotRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may set up a second user and group";
  constexpr gid_t kSharedGroup = 4242;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  WriteFile(dir.Path("dump.bin"), kOld);
  ASSERT_EQ(::chown(dir.Path("dump.bin").c_str(), 0, kSharedGroup), 0);
  ASSERT_EQ(::chmod(dir.Path("dump.bin").c_str(), 0664), 0);
  const int status = InChild([&] {
    const gid_t groups[] = {kNogroup, kSharedGroup};
    if (::setgroups(2, groups) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) return 2;
    files::DumpFile dump;
    if (!dump.Prepare(dir.Path("dump.bin"))) return 3;
    return dump.Commit(image.data(), image.size()) ? 0 : 4;
  });
  ASSERT_EQ(status, 0);
  struct stat seen {};
  ASSERT_EQ(::stat(dir.Path("dump.bin").c_str(), &seen), 0);
  EXPECT_EQ(seen.st_uid, kNobody);
  EXPECT_EQ(seen.st_gid, kSharedGroup);
}

// The named temporary is made only where nothing is: never a file of the user's truncated,
// never a link followed to one elsewhere.
TEST_F(DumpFileTest, ANewFileIsNeverMadeOverWhatIsThere) {
  WriteFile(dir.Path("there.bin"), kOld);
  fs::create_symlink(dir.Path("elsewhere.bin"), dir.Path("link.bin"));
  for (const char* name : {"there.bin", "link.bin"}) {
    files::FileHandle handle = files::kNoFile;
    EXPECT_EQ(files::SystemFileCalls().CreateNew(dir.Path(name), handle), EEXIST) << name;
  }
  EXPECT_EQ(ReadFile(dir.Path("there.bin")), kOld);
  EXPECT_FALSE(fs::exists(dir.Path("elsewhere.bin")));
}

}  // namespace
