// Connect with a trap path that is a FIFO: POSIX by nature.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "board/connect.h"
#include "tests/board/connect_rig.h"

namespace {

using connect_testing::ConnectTest;

TEST_F(ConnectTest, ATrapPathThatIsNoRegularFileCannotBeOpenedAndNeverBlocks) {
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);  // would wait for a writer
  for (const char* name : {"fifo", "."}) {
    SCOPED_TRACE(name);
    rig.state.trap_image = files::TrapImageAt(dir.Path(name));
    EXPECT_EQ(board::Connect(rig.state, rig.ui).result, program::CommandResult::kFailed);
    EXPECT_EQ(rig.ui.log.end()[-2], "File " + dir.Path(name) + "  fail");
    EXPECT_TRUE(ImageWrites().empty());
  }
}

}  // namespace
