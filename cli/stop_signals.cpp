#include "cli/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace cli {
namespace {

constexpr std::array<StopSignalName, 3> kStopSignals{{
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
    {SIGHUP, "SIGHUP"},
}};
constexpr std::size_t kPathRoom = 4096;  // PATH_MAX on Linux

volatile sig_atomic_t g_first_signal = 0;
// The held temporary file's name, written only while g_path_ready is false, so that the
// handler never reads a half-written name.
char g_path[kPathRoom];
volatile sig_atomic_t g_path_ready = 0;

void OnStopSignal(int number) {
  if (g_first_signal == 0) {
    g_first_signal = number;
    return;
  }
  // Asked twice: the user does not want to wait for the safe point.
  if (g_path_ready != 0) ::unlink(g_path);
  ::_exit(kSignalExitBase + number);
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

StopSource& InstallStopSignals() {
  static SignalStopSource source;
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the commands never see EINTR from a stop request.
    action.sa_flags = SA_RESTART;
    for (const StopSignalName& entry : kStopSignals) {
      struct sigaction old {};
      // A signal ignored when we started (nohup, a background job) stays ignored.
      if (::sigaction(entry.number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      ::sigaction(entry.number, &action, nullptr);
    }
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
