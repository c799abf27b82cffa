// The real file system's answer to the trap search, with symbolic links: POSIX by nature.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include "files/trap_image.h"
#include "tests/support/scratch_dir.h"

namespace {

// The search table (trap_image_test.cpp) gives the search a world of its own; this is the real
// file system's answer, which decides what an installed program loads.
TEST(SystemTrapSearch, TakesOnlyRegularFilesFollowingLinks) {
  testing_support::ScratchDir dir("zelvok-trap-search");
  ASSERT_TRUE(dir.ok());
  std::ofstream(dir.Path("file.bin")) << "image";
  ASSERT_EQ(::mkdir(dir.Path("dir.bin").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(dir.Path("file.bin").c_str(), dir.Path("link.bin").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Path("gone.bin").c_str(), dir.Path("dangling.bin").c_str()), 0);
  const files::TrapSearchEnvironment env = files::SystemTrapSearchEnvironment();
  const std::map<std::string, bool> expected = {{"file.bin", true},
                                                {"dir.bin", false},
                                                {"link.bin", true},
                                                {"dangling.bin", false},
                                                {"missing.bin", false}};
  for (const auto& [name, is_file] : expected)
    EXPECT_EQ(env.is_file(dir.Path(name.c_str())), is_file) << name;
}

}  // namespace
