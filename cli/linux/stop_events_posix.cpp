// The stop events of Linux: SIGINT, SIGTERM and SIGHUP, with async-signal-safe calls only.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "cli/stop_events.h"

namespace cli {
namespace {

constexpr std::array<StopSignalName, 3> kStopSignals{{
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
    {SIGHUP, "SIGHUP"},
}};
constexpr std::int64_t kMsPerSecond = 1000;
constexpr long kNsPerMs = 1000000;

}  // namespace

const StopSignalName* StopEvents(std::size_t& count) {
  count = kStopSignals.size();
  return kStopSignals.data();
}

void InstallStopHandler(StopHandler on_stop, StopHandler /*forced_end*/) {
  struct sigaction action {};
  action.sa_handler = on_stop;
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
}

bool DeliverSystemStopEvent(unsigned long /*event*/) {
  return false;
}

std::int64_t StopClockMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return static_cast<std::int64_t>(now.tv_sec) * kMsPerSecond + now.tv_nsec / kNsPerMs;
}

void WriteErrorNow(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void RemoveFileNow(const char* path) {
  ::unlink(path);
}

void ExitNow(int status) {
  ::_exit(status);
}

}  // namespace cli
