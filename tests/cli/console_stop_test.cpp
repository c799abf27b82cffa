// The console's events as Windows delivers them: on a thread the console starts, into the
// routine the program put in place. Ctrl-C comes from GenerateConsoleCtrlEvent in a program of
// a console of its own; Ctrl-Break and the console's close, which wine's console cannot raise,
// come on a new thread into the routine, as the console would start it. The program under test
// is this test program again, started with a new console and told which case to play; what it
// wrote on stderr, its exit status and what it left are checked here.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "cli/run_commands.h"
#include "cli/stop_signals.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
inline constexpr const char* kCaseVariable = "ZELVOK_CONSOLE_CASE";
inline constexpr const char* kDirVariable = "ZELVOK_CONSOLE_DIR";
constexpr int kCtrlCExit = 128 + 2;        // SIGINT's number, as the shells report it
constexpr int kCtrlBreakExit = 128 + 21;   // SIGBREAK of the Windows C runtime
constexpr int kCloseExit = 128 + 1;        // SIGHUP: the terminal went away
constexpr DWORD kChildLimitMs = 60000;     // fails the test instead of hanging it
constexpr int kDeliveryTries = 100000000;  // turns given to the console's thread, at most

// Each call is two seconds after the one before: every delivery is a new stop.
std::int64_t TwoSecondsApart() {
  static std::int64_t now = 0;
  return now += 2000;
}

using testing_support::ReadText;

// Notes the data register's value when the forced end drops the lines.
class NotedLines final : public port::PortRegisters {
 public:
  explicit NotedLines(std::string path) : path_(std::move(path)) {}
  void Out(std::uint16_t port, std::uint8_t value) override {
    std::ofstream(path_, std::ios::binary | std::ios::app)
        << "out " << port << " " << static_cast<int>(value) << "\n";
  }
  std::uint8_t In(std::uint16_t) override { return 0; }

 private:
  std::string path_;
};

// Has the console deliver `event` and waits until its thread has run the routine.
void Deliver(DWORD event, cli::StopSource& source, int stops_before) {
  if (event == CTRL_C_EVENT) {
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  } else {
    ASSERT_TRUE(cli::DeliverSystemStopEvent(event));
  }
  for (int turn = 0; turn < kDeliveryTries && stops_before == 0 && source.StopSignal() == 0; ++turn)
    SwitchToThread();
}

// The program that plays a case, in its own console.
TEST(ConsoleChild, PlaysTheCaseItWasGiven) {
  const char* which = std::getenv(kCaseVariable);
  if (which == nullptr) GTEST_SKIP() << "run by ConsoleStop in a console of its own";
  const fs::path dir = std::getenv(kDirVariable);
  cli::TakeStandardStreams();  // as the program's main does first: binary mode on stderr too
  cli::StopSource& source = cli::InstallStopSignals(&TwoSecondsApart);
  const std::string play = which;
  const DWORD event = play.find("break") != std::string::npos   ? CTRL_BREAK_EVENT
                      : play.find("close") != std::string::npos ? CTRL_CLOSE_EVENT
                                                                : CTRL_C_EVENT;
  if (play == "during a read") {
    // Ctrl-C once the read has made its temporary file: the read is under way on the board.
    std::thread watcher([&] {
      for (int turn = 0; turn < kDeliveryTries; ++turn) {
        for (const auto& entry : fs::directory_iterator(dir)) {
          if (entry.path().filename().string().rfind(".zj-", 0) == 0) {
            GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
            return;
          }
        }
        SwitchToThread();
      }
    });
    const std::string dump = (dir / "dump.bin").string();
    const int status =
        cli::Main({"--simulate", "--size", "2M", "--no-progress", "read", dump}, stdout, stderr);
    watcher.join();
    std::exit(status);
  }
  if (play.rfind("once", 0) == 0) {
    Deliver(event, source, 0);
    const std::string dump = (dir / "dump.bin").string();
    std::exit(cli::Main({"--simulate", "--no-progress", "read", dump}, stdout, stderr));
  }
  // Twice, the second one later: the forced end, from the console's thread.
  const std::string temporary = (dir / ".zj-held").string();
  std::ofstream(temporary) << "part of an image";
  source.HoldTemporaryFile(temporary);
  NotedLines lines((dir / "lines.txt").string());
  source.HoldPortLines(&lines, port::kLpt1Base);
  Deliver(event, source, 0);
  Deliver(event, source, 1);
  for (int turn = 0; turn < kDeliveryTries; ++turn) SwitchToThread();
  std::exit(1);  // the forced end never came
}

class ConsoleStop : public ::testing::Test {
 protected:
  // This program again, in a new console, playing `which`; its exit status.
  DWORD Play(const char* which) {
    SetEnvironmentVariableA(kCaseVariable, which);
    SetEnvironmentVariableA(kDirVariable, dir.path().string().c_str());
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_filter=ConsoleChild.*";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE err = CreateFileW((dir.path() / "stderr.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                             &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE out =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = out;
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION child{};
    const BOOL created = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NEW_CONSOLE, nullptr, nullptr, &start, &child);
    SetEnvironmentVariableA(kCaseVariable, nullptr);
    CloseHandle(err);
    CloseHandle(out);
    if (!created) return ~DWORD{0};
    DWORD status = ~DWORD{0};
    if (WaitForSingleObject(child.hProcess, kChildLimitMs) == WAIT_OBJECT_0)
      GetExitCodeProcess(child.hProcess, &status);
    else
      TerminateProcess(child.hProcess, status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return status;
  }
  std::string Stderr() { return ReadText(dir.path() / "stderr.txt"); }
  testing_support::ScratchDir dir{"zelvok-console"};
};

// Ctrl-C while a read runs: it stops at the next block, the dump is not made and its
// temporary file is gone.
TEST_F(ConsoleStop, CtrlCDuringAReadStopsItAtTheNextBlockAndLeavesNoFile) {
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(Play("during a read"), static_cast<DWORD>(kCtrlCExit));
  EXPECT_NE(Stderr().find("zelvok-jtag-cli: read: stopped by Ctrl-C (SIGINT)"), std::string::npos)
      << Stderr();
  EXPECT_FALSE(fs::exists(dir.path() / "dump.bin"));
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().rfind(".zj-", 0), 0u) << entry.path();
}

struct EventCase {
  const char* name;
  const char* event;  // as the child plays it
  int exit_status;
  const char* said;  // the event in the reasons
};

class ConsoleEvent : public ConsoleStop, public ::testing::WithParamInterface<EventCase> {};

// One event is a stop: the run ends at its next safe point (here: before the board was
// touched) with 128 + the event's number. After the console's close the program has ended
// by itself before Windows would end it.
TEST_P(ConsoleEvent, OneEventStopsTheRunBeforeTheBoardWithItsExitStatus) {
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(Play((std::string("once ") + GetParam().event).c_str()),
            static_cast<DWORD>(GetParam().exit_status));
  EXPECT_EQ(Stderr(), std::string("zelvok-jtag-cli: stopped by ") + GetParam().said +
                          " before the board was touched\n");
  EXPECT_FALSE(fs::exists(dir.path() / "dump.bin"));
}

// A second event later is the forced end, on the console's thread: the lines dropped with one
// access, the temporary file removed, one line, 128 + the number.
TEST_P(ConsoleEvent, ASecondEventLaterIsTheForcedEndThatDropsTheLinesAndTheTemporary) {
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(Play((std::string("twice ") + GetParam().event).c_str()),
            static_cast<DWORD>(GetParam().exit_status));
  EXPECT_EQ(Stderr(), std::string("zelvok-jtag-cli: stopped at once by ") + GetParam().said +
                          ": the link may be mid-block: power-cycle the board before the next "
                          "run\n");
  EXPECT_EQ(ReadText(dir.path() / "lines.txt"), "out 888 0\n");  // 0x378: TCK and TRST low
  EXPECT_FALSE(fs::exists(dir.path() / ".zj-held"));
}

INSTANTIATE_TEST_SUITE_P(
    Events, ConsoleEvent,
    ::testing::Values(EventCase{"CtrlC", "ctrl-c", kCtrlCExit, "Ctrl-C (SIGINT)"},
                      EventCase{"CtrlBreak", "break", kCtrlBreakExit, "Ctrl-Break (SIGBREAK)"},
                      EventCase{"ConsoleClosed", "close", kCloseExit,
                                "the console's closing (SIGHUP)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
