// Every command, with no port to reach: it shows the window's one dialog and does nothing else,
// no log line, no file dialog, no access to the port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/connect.h"
#include "board/detect.h"
#include "flash/flash_erase.h"
#include "flash/flash_read.h"
#include "flash/flash_verify.h"
#include "flash/flash_write.h"
#include "program/log_lines.h"
#include "tests/support/sim_rig.h"

namespace {

using Lines = std::vector<std::string>;
using Run = program::Outcome (*)(program::ProgramState&, program::UserInterface&,
                                 const program::CommandArgs&);

struct CommandCase {
  const char* name;
  Run run;
};

class WithoutPort : public ::testing::TestWithParam<CommandCase> {};

TEST_P(WithoutPort, TheCommandShowsTheDialogAndTouchesNothing) {
  testing_support::SimRig rig;
  rig.state.lpt.PortReady = false;
  rig.ui.log = {"help text"};
  rig.board().ClearRecords();
  EXPECT_EQ(GetParam().run(rig.state, rig.ui, {}).result, program::CommandResult::kNotStarted);
  EXPECT_EQ(rig.ui.log, Lines{"help text"});
  EXPECT_EQ(rig.ui.clears, 0);
  EXPECT_EQ(rig.ui.errors, Lines{program::kErrorPortNotReady});
  EXPECT_TRUE(rig.ui.open_dialogs.empty());
  EXPECT_TRUE(rig.ui.save_dialogs.empty());
  EXPECT_EQ(rig.board().Counters().data_writes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Commands, WithoutPort,
                         ::testing::Values(CommandCase{"Detect", &board::Detect},
                                           CommandCase{"Connect", &board::Connect},
                                           CommandCase{"Erase", &flash::EraseFlash},
                                           CommandCase{"Write", &flash::WriteFlash},
                                           CommandCase{"Read", &flash::ReadFlash},
                                           CommandCase{"Verify", &flash::VerifyFlash},
                                           CommandCase{"BlankCheck", &flash::BlankCheckFlash}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
