// Connect on the simulated board: a fresh log, the JTAG start and the CPU's name.
#include <gtest/gtest.h>

#include "jtag/hex8.h"
#include "target/connect.h"
#include "tests/support/sim_rig.h"

namespace {

using testing_support::SimRig;
using Lines = std::vector<std::string>;

struct IdcodeCase {
  const char* name;
  std::uint32_t idcode;
  const char* cpu_line;  // nullptr: none
};

class ConnectIdentifies : public ::testing::TestWithParam<IdcodeCase> {};

TEST_P(ConnectIdentifies, TheBoardsIdcodeAndItsCpu) {
  SimRig rig;
  rig.board().SetIdcode(GetParam().idcode);
  rig.ui.log = {"help text"};
  EXPECT_EQ(target::Connect(rig.state, rig.ui), target::CommandResult::kDone);
  Lines expected{"Init JTAG", "IDCODE : " + jtag::Hex8(GetParam().idcode)};
  if (GetParam().cpu_line) expected.push_back(GetParam().cpu_line);
  EXPECT_EQ(rig.ui.log, expected);
  EXPECT_EQ(rig.ui.clears, 1);
  EXPECT_EQ(rig.state.tap.TrstLevel, 1);  // the target stays attached
}

INSTANTIATE_TEST_SUITE_P(Boards, ConnectIdentifies,
                         ::testing::Values(IdcodeCase{"Default", sim::kDefaultIdcode,
                                                      "CPU : STi5512"},
                                           IdcodeCase{"Sti5518", 0x3D005041, "CPU : STi5518"},
                                           IdcodeCase{"St20Tp4", 0x10198041, "CPU : ST20-TP4"},
                                           IdcodeCase{"Sti5500", 0x0F1D9041, "CPU : STi5500"},
                                           IdcodeCase{"Unknown", 0x00123041, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectWithoutBoard, StuckTdoReadsAllZerosOrAllOnesAndNamesNoCpu) {
  struct {
    sim::TdoFault fault;
    const char* idcode;
  } cases[] = {{sim::TdoFault::kStuckLow, "IDCODE : 00000000"},
               {sim::TdoFault::kStuckHigh, "IDCODE : FFFFFFFF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.idcode);
    SimRig rig;
    rig.board().SetTdoFault(c.fault);
    target::Connect(rig.state, rig.ui);
    EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", c.idcode}));
  }
}

TEST(ConnectOnLpt2, FindsNothingThere) {
  SimRig rig;
  rig.ui.l1 = false;
  rig.ui.l2 = true;
  target::Connect(rig.state, rig.ui);
  EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", "IDCODE : 00000000"}));
  EXPECT_EQ(rig.boards.lpt1.Counters().data_writes, 0u);
}

TEST(ConnectWithoutPort, ShowsTheDialogAndLogsNothing) {
  SimRig rig;
  rig.state.lpt.PortReady = false;
  rig.ui.log = {"help text"};
  EXPECT_EQ(target::Connect(rig.state, rig.ui), target::CommandResult::kNotStarted);
  EXPECT_EQ(rig.ui.log, Lines{"help text"});
  EXPECT_EQ(rig.ui.errors, Lines{"LPT Baglanamadi!...                  "});
  EXPECT_EQ(rig.board().Counters().data_writes, 0u);
}

}  // namespace
