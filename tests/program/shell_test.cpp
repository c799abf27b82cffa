// Start-up, the common preamble and shut-down: which port is granted, touched and given back.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "jtag/cable.h"
#include "program/log_lines.h"
#include "program/program_state.h"
#include "program/shell.h"
#include "tests/support/fake_ui.h"

namespace {

using testing_support::FakeTicks;
using testing_support::FakeUi;

// Every port the fake drivers were asked for, granted, written and released.
struct PortLedger {
  std::set<std::uint16_t> unavailable;  // bases that cannot be opened
  std::vector<std::pair<std::uint16_t, std::uint16_t>> opened;
  std::vector<std::uint16_t> closed;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;  // (granted base, byte)
  int reads = 0;
};

class LedgerDriver final : public port::PortDriver {
 public:
  explicit LedgerDriver(std::shared_ptr<PortLedger> ledger) : ledger_(std::move(ledger)) {}
  bool Open(std::uint16_t first, std::uint16_t second, std::string& why) override {
    if (ledger_->unavailable.count(first)) {
      why = "no port";
      return false;
    }
    base_ = first;
    ledger_->opened.emplace_back(first, second);
    return true;
  }
  bool Close() override {
    ledger_->closed.push_back(base_);
    return true;
  }
  void Out(std::uint16_t port, std::uint8_t value) override {
    EXPECT_EQ(port, base_) << "wrote a port that was not granted";
    ledger_->writes.emplace_back(base_, value);
  }
  std::uint8_t In(std::uint16_t port) override {
    EXPECT_EQ(port, base_ + 1) << "read a port that was not granted";
    ++ledger_->reads;
    return 0;
  }

 private:
  std::shared_ptr<PortLedger> ledger_;
  std::uint16_t base_ = 0;
};

class ShellTest : public ::testing::Test {
 protected:
  port::LptPort::DriverFactory Factory() {
    return [l = ledger] {
      std::vector<std::unique_ptr<port::PortDriver>> drivers;
      drivers.push_back(std::make_unique<LedgerDriver>(l));
      return drivers;
    };
  }
  // The TRST level at each rising TCK edge, in order, per port.
  std::vector<int> TrstWrites(std::uint16_t base) const {
    std::vector<int> out;
    for (auto [b, v] : ledger->writes)
      if (b == base && (v & jtag::kTckBit)) out.push_back((v & jtag::kTrstBit) ? 1 : 0);
    return out;
  }

  std::shared_ptr<PortLedger> ledger = std::make_shared<PortLedger>();
  FakeTicks ticks;
  FakeUi ui;
};

TEST_F(ShellTest, StartUpSetsTheStartValuesAndGrantsLpt1) {
  program::ProgramState state(Factory(), ticks);
  state.lpt.PortBase = 0;
  state.tap.HalfClockDelay = 99;
  state.link.ReceiveWaitLimit = 5;
  EXPECT_TRUE(program::StartUp(state, ui));
  EXPECT_EQ(state.lpt.PortBase, 0x378);
  EXPECT_EQ(state.tap.HalfClockDelay, 1);
  EXPECT_EQ(state.link.ReceiveWaitLimit, 2024);
  EXPECT_TRUE(state.lpt.PortReady);
  EXPECT_EQ(ledger->opened, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0x378, 0x778}}));
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_TRUE(ledger->writes.empty());
}

TEST_F(ShellTest, StartWithoutPortAccessShowsTheDialogAndLaterTouchesNothing) {
  ledger->unavailable = {0x378, 0x278};
  program::ProgramState state(Factory(), ticks);
  EXPECT_FALSE(program::StartUp(state, ui));
  EXPECT_FALSE(state.lpt.PortReady);
  EXPECT_EQ(ui.errors, std::vector<std::string>{"parelel port tanimlanamadi kontrol et"});

  ui.l1 = false;
  ui.l2 = true;
  EXPECT_FALSE(program::CommonPreamble(state, ui));
  EXPECT_EQ(ui.errors.back(), "LPT Baglanamadi!...                  ");
  EXPECT_EQ(state.lpt.PortBase, 0x278);  // the choice is taken even when the command ends
  program::ShutDown(state);
  EXPECT_TRUE(ledger->writes.empty());
  EXPECT_EQ(ledger->reads, 0);
  EXPECT_TRUE(ledger->closed.empty());
  EXPECT_TRUE(ui.log.empty());
}

// The port layer prints nothing; each program reports the reasons under its own name.
TEST_F(ShellTest, TheReasonsOfAFailedStartReachReportSystemError) {
  ledger->unavailable = {0x378, 0x278};
  program::ProgramState state(Factory(), ticks);
  EXPECT_FALSE(program::StartUp(state, ui));
  EXPECT_EQ(ui.system_errors, std::vector<std::string>{"no port"});

  // A later command finds PortReady false and tries no port: nothing more to report.
  EXPECT_FALSE(program::CommonPreamble(state, ui));
  EXPECT_EQ(ui.system_errors, std::vector<std::string>{"no port"});
}

TEST_F(ShellTest, TheReasonsOfAFailedSwitchReachReportSystemError) {
  ledger->unavailable = {0x278};
  program::ProgramState state(Factory(), ticks);
  ASSERT_TRUE(program::StartUp(state, ui));
  EXPECT_TRUE(ui.system_errors.empty()) << "a port that opens has nothing to report";
  ui.l1 = false;
  ui.l2 = true;
  EXPECT_FALSE(program::CommonPreamble(state, ui));
  EXPECT_EQ(ui.system_errors, std::vector<std::string>{"no port"});

  // The port held is kept, and a command on it reports nothing.
  ui.l1 = true;
  ui.l2 = false;
  EXPECT_TRUE(program::CommonPreamble(state, ui));
  EXPECT_EQ(ui.system_errors, std::vector<std::string>{"no port"});
}

TEST_F(ShellTest, ChoosingLpt2MovesAccessToItForThatCommandAndAfter) {
  program::ProgramState state(Factory(), ticks);
  ASSERT_TRUE(program::StartUp(state, ui));
  ui.l1 = false;
  ui.l2 = true;
  ASSERT_TRUE(program::CommonPreamble(state, ui));
  EXPECT_EQ(state.lpt.PortBase, 0x278);
  EXPECT_EQ(state.lpt.HeldBase(), 0x278);
  EXPECT_EQ(ledger->closed, std::vector<std::uint16_t>{0x378});  // the old grant given back

  // Clicking L1 alone changes nothing until the next command.
  ui.l1 = true;
  ui.l2 = false;
  program::ShutDown(state);
  EXPECT_EQ(TrstWrites(0x278), std::vector<int>{0});
  EXPECT_TRUE(TrstWrites(0x378).empty());
  EXPECT_EQ(ledger->closed, (std::vector<std::uint16_t>{0x378, 0x278}));
}

TEST_F(ShellTest, Lpt2ChosenButNoCommandRunReleasesLpt1AtClose) {
  program::ProgramState state(Factory(), ticks);
  ASSERT_TRUE(program::StartUp(state, ui));
  ui.l1 = false;
  ui.l2 = true;
  program::ShutDown(state);
  EXPECT_EQ(state.lpt.PortBase, 0x378);
  EXPECT_EQ(TrstWrites(0x378), std::vector<int>{0});
  EXPECT_EQ(ledger->closed, std::vector<std::uint16_t>{0x378});
}

TEST_F(ShellTest, Lpt2ThatCannotBeHadEndsTheCommandAndKeepsLpt1) {
  ledger->unavailable = {0x278};
  program::ProgramState state(Factory(), ticks);
  ASSERT_TRUE(program::StartUp(state, ui));
  ui.l1 = false;
  ui.l2 = true;
  EXPECT_FALSE(program::CommonPreamble(state, ui));
  EXPECT_EQ(ui.errors, std::vector<std::string>{"LPT Baglanamadi!...                  "});
  EXPECT_EQ(state.lpt.HeldBase(), 0x378);
  EXPECT_TRUE(ledger->writes.empty());
  EXPECT_TRUE(ledger->closed.empty());

  // Close gives back what is held, and releases TRST on that port only.
  program::ShutDown(state);
  EXPECT_EQ(TrstWrites(0x378), std::vector<int>{0});
  EXPECT_EQ(ledger->closed, std::vector<std::uint16_t>{0x378});
}

TEST_F(ShellTest, BackToLpt1AfterLpt2RegainsLpt1) {
  program::ProgramState state(Factory(), ticks);
  ASSERT_TRUE(program::StartUp(state, ui));
  ui.l1 = false;
  ui.l2 = true;
  ASSERT_TRUE(program::CommonPreamble(state, ui));
  ui.l1 = true;
  ui.l2 = false;
  ASSERT_TRUE(program::CommonPreamble(state, ui));
  EXPECT_EQ(state.lpt.PortBase, 0x378);
  EXPECT_EQ(state.lpt.HeldBase(), 0x378);
  EXPECT_EQ(ledger->opened, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{
                                {0x378, 0x778}, {0x278, 0x678}, {0x378, 0x778}}));
}

}  // namespace
