// A dump on Windows: the file is replaced only whole, the temporary beside it is deleted by the
// system when the program ends in any way before the image is complete, NUL, CON and pipes take
// the dump as streams, and a read-only file is not replaced.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/dump_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing_support::ReadFile;
using testing_support::WriteFile;
const Bytes kOld = {'o', 'l', 'd', '\r', '\n'};
constexpr int kEndedAtOnce = 7;  // the exit status of a program that ends without a word

// The system's calls, with a disk that is full after `room` bytes.
class FullDisk final : public files::FileCalls {
 public:
  explicit FullDisk(std::size_t room) : room_(room) {}
  int Write(files::FileHandle handle, const void* data, std::size_t size,
            std::size_t& written) override {
    if (room_ == 0) {
      written = 0;
      return ENOSPC;
    }
    size = std::min(size, room_);
    room_ -= size;
    return FileCalls::Write(handle, data, size, written);
  }

 private:
  std::size_t room_;
};

class WindowsDumpFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    for (std::size_t i = 0; i < image.size(); ++i)
      image[i] = static_cast<std::uint8_t>("\r\n\x1A"[i % 3]);  // what text mode would spoil
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  testing_support::ScratchDir dir{"zelvok-dump"};
  Bytes image = Bytes(100000);
};

TEST_F(WindowsDumpFile, ReplacesTheOldFileWholeAndLeavesNothingBeside) {
  WriteFile(dir.Path("dump.bin"), kOld);
  files::DumpFile dump;
  std::vector<std::string> told;
  dump.WatchTemporaryName([&told](const std::string& path) { told.push_back(path); });
  ASSERT_TRUE(dump.Prepare(dir.Path("dump.bin"))) << dump.Error();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(fs::path(told[0]).filename().string().rfind(files::kTemporaryPrefix, 0), 0u);
  EXPECT_EQ(ReadFile(dir.Path("dump.bin")), kOld);
  ASSERT_TRUE(dump.Commit(image.data(), image.size())) << dump.Error();
  EXPECT_EQ(ReadFile(dir.Path("dump.bin")), image);
  EXPECT_EQ(Names(), std::vector<std::string>{"dump.bin"});
  EXPECT_EQ(told.back(), "");
}

TEST_F(WindowsDumpFile, AFullDiskLeavesTheOldFileAndNoTemporary) {
  WriteFile(dir.Path("dump.bin"), kOld);
  FullDisk calls(image.size() / 2);
  files::DumpFile dump(calls);
  ASSERT_TRUE(dump.Prepare(dir.Path("dump.bin")));
  EXPECT_FALSE(dump.Commit(image.data(), image.size()));
  EXPECT_EQ(dump.Error(), "No space left on device");
  EXPECT_EQ(Names(), std::vector<std::string>{"dump.bin"});
  EXPECT_EQ(ReadFile(dir.Path("dump.bin")), kOld);
}

// The program ends at once while it reads the board: the system deletes the temporary file.
TEST_F(WindowsDumpFile, AProgramEndedAtOnceLeavesNothingBeside) {
  WriteFile(dir.Path("dump.bin"), kOld);
  const std::string path = dir.Path("dump.bin");
  EXPECT_EXIT(
      {
        files::DumpFile dump;
        if (dump.Prepare(path)) TerminateProcess(GetCurrentProcess(), kEndedAtOnce);
        std::exit(1);
      },
      ::testing::ExitedWithCode(kEndedAtOnce), "");
  EXPECT_EQ(Names(), std::vector<std::string>{"dump.bin"});
  EXPECT_EQ(ReadFile(dir.Path("dump.bin")), kOld);
}

TEST_F(WindowsDumpFile, AReadOnlyFileIsNotReplaced) {
  WriteFile(dir.Path("dump.bin"), kOld);
  ASSERT_TRUE(SetFileAttributesW(fs::path(dir.Path("dump.bin")).c_str(), FILE_ATTRIBUTE_READONLY));
  files::DumpFile dump;
  EXPECT_FALSE(dump.Prepare(dir.Path("dump.bin")));
  EXPECT_EQ(dump.Error(), "Permission denied");
  SetFileAttributesW(fs::path(dir.Path("dump.bin")).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Names(), std::vector<std::string>{"dump.bin"});
}

TEST_F(WindowsDumpFile, DevicesAndPipesAreStreamsAndFilesAreNot) {
  struct Case {
    std::string name;
    bool stream;
  };
  WriteFile(dir.Path("file.bin"), kOld);
  for (const Case& c : {Case{"NUL", true}, Case{"nul", true}, Case{"CON", true},
                        Case{"\\\\.\\pipe\\zelvok-no-such-pipe", true},
                        Case{dir.Path("file.bin"), false}, Case{dir.path().string(), false}}) {
    EXPECT_EQ(files::IsDumpStream(c.name), c.stream) << c.name;
  }
  files::DumpFile dump;
  ASSERT_TRUE(dump.Prepare("NUL")) << dump.Error();
  EXPECT_TRUE(dump.Commit(image.data(), image.size())) << dump.Error();
  EXPECT_TRUE(dump.TemporaryPath().empty());
}

TEST_F(WindowsDumpFile, AMissingDirectoryIsFoundBeforeAnyData) {
  files::DumpFile dump;
  EXPECT_FALSE(dump.Check(dir.Path("no-such-directory\\dump.bin")));
  EXPECT_EQ(dump.Error(), "No such file or directory");
  EXPECT_TRUE(Names().empty());
}

}  // namespace
