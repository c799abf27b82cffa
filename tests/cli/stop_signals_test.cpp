// The signal unit, each case in a child process of its own: the handlers are the process's.
// The time between two deliveries comes from a clock the test sets, so nothing sleeps.
#include "cli/stop_signals.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fstream>

#include "tests/support/scratch_dir.h"

namespace {

std::int64_t g_now_ms = 0;
std::int64_t FakeNow() {
  return g_now_ms;
}

// The port's data path as the forced end finds it, kept in memory the child shares with the
// test, so that the test sees what the dying child wrote to the port.
struct PortSeen {
  int writes = 0;
  std::uint16_t port = 0;
  std::uint8_t value = 0xFF;
};

class SharedLines final : public port::PortRegisters {
 public:
  explicit SharedLines(PortSeen* seen) : seen_(seen) {}
  void Out(std::uint16_t port, std::uint8_t value) override {
    ++seen_->writes;
    seen_->port = port;
    seen_->value = value;
  }
  std::uint8_t In(std::uint16_t) override { return 0; }

 private:
  PortSeen* seen_;
};

// The promise, not the constant that keeps it: a signal within a second of the one before it
// is the same stop.
constexpr std::int64_t kSecondMs = 1000;

// Forked, not re-run: the child must see the parent's scratch directory and shared memory.
class SharedPort : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    void* memory = ::mmap(nullptr, sizeof(PortSeen), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    seen = new (memory) PortSeen;
  }
  void TearDown() override { ::munmap(seen, sizeof(PortSeen)); }

  PortSeen* seen = nullptr;
};

class StopSignals : public SharedPort, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignals, TheFirstOnlyAsksToStopAndTheProgramRunsOn) {
  const int signal = GetParam();
  EXPECT_EXIT(
      {
        cli::StopSource& source = cli::InstallStopSignals(&FakeNow);
        const bool quiet_before = source.StopSignal() == 0;
        std::raise(signal);
        std::exit(quiet_before && source.StopSignal() == signal ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// `timeout` and service managers signal the process and its group: one stop, delivered twice.
TEST_P(StopSignals, OneDeliveredAgainWithinASecondIsTheSameStop) {
  const int signal = GetParam();
  EXPECT_EXIT(
      {
        SharedLines lines(seen);
        cli::StopSource& source = cli::InstallStopSignals(&FakeNow);
        source.HoldPortLines(&lines, 0x378);
        g_now_ms = 5000;
        std::raise(signal);
        g_now_ms = 5000 + kSecondMs - 1;
        std::raise(SIGTERM);
        g_now_ms += kSecondMs - 1;  // within a second of the one before it
        std::raise(signal);
        std::exit(source.StopSignal() == signal ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(seen->writes, 0);
}

TEST_P(StopSignals, ALaterOneDropsTheLinesRemovesTheTemporaryAndEndsAtOnce) {
  const int signal = GetParam();
  testing_support::ScratchDir dir("zelvok-signals");
  ASSERT_TRUE(dir.ok());
  const std::string temporary = dir.Path(".zj-ABCDEFGH");
  std::ofstream(temporary) << "half a dump";
  EXPECT_EXIT(
      {
        SharedLines lines(seen);
        cli::StopSource& source = cli::InstallStopSignals(&FakeNow);
        source.HoldTemporaryFile(temporary);
        source.HoldPortLines(&lines, 0x278);
        g_now_ms = 100;
        std::raise(signal);
        g_now_ms = 100 + kSecondMs;
        std::raise(signal);
        std::exit(0);  // not reached
      },
      ::testing::ExitedWithCode(cli::kSignalExitBase + signal),
      "^zelvok-jtag-cli: stopped at once by " + cli::SignalName(signal) +
          ": the link may be mid-block: power-cycle the board before the next run\n$");
  EXPECT_FALSE(std::ifstream(temporary));
  // One write: the data register to 0, TCK and TRST low.
  EXPECT_EQ(seen->writes, 1);
  EXPECT_EQ(seen->port, 0x278);
  EXPECT_EQ(seen->value, 0x00);
}

INSTANTIATE_TEST_SUITE_P(Cli, StopSignals, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return cli::SignalName(info.param).substr(3); });

using StopSignalsHold = SharedPort;

TEST_F(StopSignalsHold, AFileAndAPortLetGoAreNotTouched) {
  testing_support::ScratchDir dir("zelvok-signals");
  ASSERT_TRUE(dir.ok());
  const std::string dump = dir.Path("dump.bin");
  std::ofstream(dump) << "renamed into place";
  EXPECT_EXIT(
      {
        SharedLines lines(seen);
        cli::StopSource& source = cli::InstallStopSignals(&FakeNow);
        source.HoldTemporaryFile(dump);
        source.HoldTemporaryFile("");  // committed: it is the user's file now
        source.HoldPortLines(&lines, 0x378);
        source.HoldPortLines(nullptr, 0);  // given back: the lines are no longer ours
        g_now_ms = 0;
        std::raise(SIGINT);
        g_now_ms = 2 * kSecondMs;
        std::raise(SIGINT);
      },
      ::testing::ExitedWithCode(cli::kSignalExitBase + SIGINT), "");
  EXPECT_TRUE(std::ifstream(dump));
  EXPECT_EQ(seen->writes, 0);
}

// A stop only asks: a read or write the signal interrupts resumes, so no command sees EINTR
// and takes a stop request for a failure of the file or the port.
TEST(StopSignalsRestart, TheSystemCallsTheyInterrupt) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        cli::InstallStopSignals();
        bool all = true;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
          struct sigaction installed {};
          all = all && ::sigaction(signal, nullptr, &installed) == 0 &&
                (installed.sa_flags & SA_RESTART) != 0;
        }
        std::exit(all ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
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

// A reader that went away makes a write fail with EPIPE instead of killing the program.
TEST(StopSignalsBrokenPipe, IsAFailedWriteNotAnEnd) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        cli::InstallStopSignals();
        int ends[2];
        if (::pipe(ends) != 0) std::exit(2);
        ::close(ends[0]);
        const char byte = 0;
        const bool failed = ::write(ends[1], &byte, 1) < 0 && errno == EPIPE;
        std::exit(failed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
