#include "cli/stop_signals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

#include "cli/cli_options.h"

namespace cli {
namespace {

constexpr std::array<StopSignalName, 3> kStopSignals{{
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
    {SIGHUP, "SIGHUP"},
}};
constexpr std::size_t kPathRoom = 4096;  // PATH_MAX on Linux
constexpr std::int64_t kMsPerSecond = 1000;
constexpr long kNsPerMs = 1000000;
inline constexpr const char* kForcedEndWords =
    ": the link may be mid-block: power-cycle the board before the next run\n";

std::int64_t MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return static_cast<std::int64_t>(now.tv_sec) * kMsPerSecond + now.tv_nsec / kNsPerMs;
}

StopClock g_clock = &MonotonicMs;
volatile sig_atomic_t g_first_signal = 0;
// When the last stop signal came. Only the handler writes it, and the handler blocks the
// other stop signals while it runs.
std::int64_t g_last_signal_ms = 0;
// The held temporary file's name, written only while g_path_ready is false, so that the
// handler never reads a half-written name.
char g_path[kPathRoom];
volatile sig_atomic_t g_path_ready = 0;
// The held port's data path, published after its data register.
std::atomic<port::PortRegisters*> g_lines{nullptr};
std::uint16_t g_data_register = 0;

const char* NameOf(int number) {
  for (const StopSignalName& entry : kStopSignals)
    if (entry.number == number) return entry.name;
  return "a signal";
}

void WriteError(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

[[noreturn]] void ForcedEnd(int number) {
  // Lines low first: whatever else fails, the board must not be left clocked or in debug.
  if (port::PortRegisters* lines = g_lines.load()) lines->DropLines(g_data_register);
  if (g_path_ready != 0) ::unlink(g_path);
  WriteError(kProgramName);
  WriteError(": stopped at once by ");
  WriteError(NameOf(number));
  WriteError(kForcedEndWords);
  ::_exit(kSignalExitBase + number);
}

void OnStopSignal(int number) {
  const std::int64_t now = g_clock();
  if (g_first_signal == 0) {
    g_first_signal = number;
    g_last_signal_ms = now;
    return;
  }
  // The same stop, delivered again (to the process and to its group).
  const bool same_stop = now - g_last_signal_ms < kSameStopMs;
  g_last_signal_ms = now;
  if (!same_stop) ForcedEnd(number);
}

class SignalStopSource final : public StopSource {
 public:
  int StopSignal() override { return g_first_signal; }
  void HoldTemporaryFile(const std::string& path) override {
    g_path_ready = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (path.empty() || path.size() >= kPathRoom) return;
    std::memcpy(g_path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_path_ready = 1;
  }
  void HoldPortLines(port::PortRegisters* registers, std::uint16_t data_register) override {
    g_lines.store(nullptr);
    if (registers == nullptr) return;
    g_data_register = data_register;
    g_lines.store(registers);
  }
};

class NeverStop final : public StopSource {
 public:
  int StopSignal() override { return 0; }
  void HoldTemporaryFile(const std::string&) override {}
};

}  // namespace

std::string SignalName(int number) {
  for (const StopSignalName& entry : kStopSignals)
    if (entry.number == number) return entry.name;
  return "signal " + std::to_string(number);
}

StopSource& InstallStopSignals(StopClock clock) {
  static SignalStopSource source;
  if (clock != nullptr) g_clock = clock;
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // One handler at a time: the time of the last delivery is the handler's alone.
    for (const StopSignalName& entry : kStopSignals) sigaddset(&action.sa_mask, entry.number);
    // Interrupted system calls resume: the commands never see EINTR from a stop request.
    action.sa_flags = SA_RESTART;
    for (const StopSignalName& entry : kStopSignals) {
      struct sigaction old {};
      // A signal ignored when we started (nohup, a background job) stays ignored.
      if (::sigaction(entry.number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      ::sigaction(entry.number, &action, nullptr);
    }
    // A dump into a pipe whose reader has gone must fail the read with a reason, and a log
    // line nobody reads must not end the program in the middle of a block.
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)installed;
  return source;
}

StopSource& NoStopSource() {
  static NeverStop source;
  return source;
}

}  // namespace cli
