// The signal unit, each case in a child process of its own: the handlers are the process's.
#include "cli/stop_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "tests/support/scratch_dir.h"

namespace {

// Forked, not re-run: the child must see the parent's scratch directory.
class StopSignals : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_P(StopSignals, TheFirstOnlyAsksToStopAndTheProgramRunsOn) {
  const int signal = GetParam();
  EXPECT_EXIT(
      {
        cli::StopSource& source = cli::InstallStopSignals();
        const bool quiet_before = source.StopSignal() == 0;
        std::raise(signal);
        std::exit(quiet_before && source.StopSignal() == signal ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_P(StopSignals, TheSecondEndsTheProgramAtOnceAndRemovesTheHeldTemporary) {
  const int signal = GetParam();
  testing_support::ScratchDir dir("zelvok-signals");
  ASSERT_TRUE(dir.ok());
  const std::string temporary = dir.Path(".zj-ABCDEFGH");
  std::ofstream(temporary) << "half a dump";
  EXPECT_EXIT(
      {
        cli::StopSource& source = cli::InstallStopSignals();
        source.HoldTemporaryFile(temporary);
        std::raise(signal);
        std::raise(signal);
        std::exit(0);  // not reached
      },
      ::testing::ExitedWithCode(cli::kSignalExitBase + signal), "");
  EXPECT_FALSE(std::ifstream(temporary));
}

INSTANTIATE_TEST_SUITE_P(Cli, StopSignals, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return cli::SignalName(info.param).substr(3); });

TEST(StopSignalsHold, AFileLetGoIsNotRemoved) {
  GTEST_FLAG_SET(death_test_style, "fast");
  testing_support::ScratchDir dir("zelvok-signals");
  ASSERT_TRUE(dir.ok());
  const std::string dump = dir.Path("dump.bin");
  std::ofstream(dump) << "renamed into place";
  EXPECT_EXIT(
      {
        cli::StopSource& source = cli::InstallStopSignals();
        source.HoldTemporaryFile(dump);
        source.HoldTemporaryFile("");  // committed: it is the user's file now
        std::raise(SIGINT);
        std::raise(SIGINT);
      },
      ::testing::ExitedWithCode(cli::kSignalExitBase + SIGINT), "");
  EXPECT_TRUE(std::ifstream(dump));
}

TEST(StopSignalsIgnored, AtStartStayIgnored) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // A background job or nohup starts with the signal ignored; we must not take it back.
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        cli::StopSource& source = cli::InstallStopSignals();
        std::raise(SIGHUP);
        std::exit(source.StopSignal() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
