// Ctrl-C as the Windows console delivers it: GenerateConsoleCtrlEvent in a program of a console
// of its own, the routine then running on a thread the console starts. The program under test
// is this test program again, started with a new console and told which case to play; what it
// wrote on stderr, its exit status and what it left are checked here.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/run_commands.h"
#include "cli/stop_signals.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
inline constexpr const char* kCaseVariable = "ZELVOK_CONSOLE_CASE";
inline constexpr const char* kDirVariable = "ZELVOK_CONSOLE_DIR";
constexpr int kCtrlCExit = 128 + 2;        // SIGINT's number, as the shells report it
constexpr DWORD kChildLimitMs = 60000;     // fails the test instead of hanging it
constexpr int kDeliveryTries = 100000000;  // turns given to the console's thread, at most

// Each call is two seconds after the one before: every delivery is a new stop.
std::int64_t TwoSecondsApart() {
  static std::int64_t now = 0;
  return now += 2000;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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

// Asks the console for Ctrl-C and waits until its thread has run the routine.
void CtrlC(cli::StopSource& source, int stops_before) {
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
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
  if (std::string(which) == "once") {
    CtrlC(source, 0);
    const std::string dump = (dir / "dump.bin").string();
    std::exit(cli::Main({"--simulate", "--no-progress", "read", dump}, stdout, stderr));
  }
  // Twice, the second one later: the forced end, from the console's thread.
  const std::string temporary = (dir / ".zj-held").string();
  std::ofstream(temporary) << "part of an image";
  source.HoldTemporaryFile(temporary);
  NotedLines lines((dir / "lines.txt").string());
  source.HoldPortLines(&lines, port::kLpt1Base);
  CtrlC(source, 0);
  CtrlC(source, 1);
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

TEST_F(ConsoleStop, OneCtrlCStopsTheRunBeforeTheBoardAndExits130) {
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(Play("once"), static_cast<DWORD>(kCtrlCExit));
  EXPECT_EQ(Stderr(), "zelvok-jtag-cli: stopped by Ctrl-C (SIGINT) before the board was touched\n");
  EXPECT_FALSE(fs::exists(dir.path() / "dump.bin"));
}

TEST_F(ConsoleStop, ASecondCtrlCLaterIsTheForcedEndThatDropsTheLinesAndTheTemporary) {
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(Play("twice"), static_cast<DWORD>(kCtrlCExit));
  EXPECT_EQ(Stderr(),
            "zelvok-jtag-cli: stopped at once by Ctrl-C (SIGINT): the link may be mid-block: "
            "power-cycle the board before the next run\n");
  EXPECT_EQ(ReadText(dir.path() / "lines.txt"), "out 888 0\n");  // 0x378: TCK and TRST low
  EXPECT_FALSE(fs::exists(dir.path() / ".zj-held"));
}

}  // namespace
