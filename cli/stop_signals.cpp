#include "cli/stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include "cli/cli_options.h"

namespace cli {
namespace {

constexpr std::size_t kPathRoom = 4096;  // PATH_MAX on Linux
inline constexpr const char* kForcedEndWords =
    ": the link may be mid-block: power-cycle the board before the next run\n";

StopClock g_clock = &StopClockMs;
volatile std::sig_atomic_t g_first_signal = 0;
// When the last stop signal came. Only the handler writes it, and it runs for one event at a
// time (stop_events.h).
std::int64_t g_last_signal_ms = 0;
// The held temporary file's name, written only while g_path_ready is false, so that the
// handler never reads a half-written name.
char g_path[kPathRoom];
volatile std::sig_atomic_t g_path_ready = 0;
// The held port's data path, published after its data register.
std::atomic<port::PortRegisters*> g_lines{nullptr};
std::uint16_t g_data_register = 0;

const char* NameOf(int number) {
  std::size_t count = 0;
  const StopSignalName* events = StopEvents(count);
  for (std::size_t i = 0; i < count; ++i)
    if (events[i].number == number) return events[i].name;
  return "a signal";
}

[[noreturn]] void ForcedEnd(int number) {
  // Lines low first: whatever else fails, the board must not be left clocked or in debug.
  if (port::PortRegisters* lines = g_lines.load()) lines->DropLines(g_data_register);
  if (g_path_ready != 0) RemoveFileNow(g_path);
  WriteErrorNow(kProgramName);
  WriteErrorNow(": stopped at once by ");
  WriteErrorNow(NameOf(number));
  WriteErrorNow(kForcedEndWords);
  ExitNow(kSignalExitBase + number);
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
  std::size_t count = 0;
  const StopSignalName* events = StopEvents(count);
  for (std::size_t i = 0; i < count; ++i)
    if (events[i].number == number) return events[i].name;
  return "signal " + std::to_string(number);
}

StopSource& InstallStopSignals(StopClock clock) {
  static SignalStopSource source;
  if (clock != nullptr) g_clock = clock;
  static const bool installed = [] {
    InstallStopHandler(&OnStopSignal, &ForcedEnd);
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
