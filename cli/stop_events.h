// The system's side of the stops (stop_signals.h): which events ask the program to stop, how
// their handler is put in place, and the few calls that handler may make. On Linux the events
// are the signals SIGINT, SIGTERM and SIGHUP, whose handler may use only async-signal-safe
// calls; on Windows they are the console's control events (Ctrl-C, Ctrl-Break, the closing of
// the console, logoff and shutdown), which the system delivers on a thread of its own. One file
// per system implements it (stop_events_posix.cpp, stop_events_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace cli {

// One event: its number, which is also its exit status less 128, and its name in the reasons.
struct StopSignalName {
  int number;
  const char* name;  // "SIGINT"
};

// The events of this system, `count` of them.
const StopSignalName* StopEvents(std::size_t& count);

// What the handler does with an event: the same stop or a new one (`OnStop`), and the forced
// end (`ForcedEnd`), which never returns.
using StopHandler = void (*)(int number);

// Puts `on_stop` in place for every event, once per process; an event ignored when the program
// started stays ignored. A reader that went away must fail the write, not end the program
// (SIGPIPE ignored). Windows ends the program on its own shortly after the console closes or
// the user logs off: there the handler gives the program a few seconds to stop at its next
// safe point, then calls `forced_end` itself.
void InstallStopHandler(StopHandler on_stop, StopHandler forced_end);

// Hands the system's event `event` (on Windows a CTRL_*_EVENT) to the handler as the system
// does: on a new thread of its own, into the routine. For tests of the events that wine's
// console cannot raise (only Ctrl-C, on a program's own console). False where the system
// delivers its events otherwise (signals: raise them instead).
bool DeliverSystemStopEvent(unsigned long event);

// Milliseconds of a steady clock, callable inside the handler.
std::int64_t StopClockMs();

// The handler's own calls, safe inside it: text on stderr, a file removed, the process ended
// at once with `status`.
void WriteErrorNow(const char* text);
void RemoveFileNow(const char* path);
[[noreturn]] void ExitNow(int status);

}  // namespace cli
