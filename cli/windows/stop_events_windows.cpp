// The stop events of Windows: the console's control events. The console delivers each one on
// a new thread of the program's, into the routine SetConsoleCtrlHandler put in place; those
// threads may run at the same time, so one lock lets the stop rules see one event at a time.
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "cli/stop_events.h"
#include "port/windows/windows_text.h"

namespace cli {
namespace {

// The numbers are those of the C runtime's signals the events stand for, so that the exit
// status is 128 + the number a shell on Windows (or a script ported from Linux) expects.
constexpr int kSigHup = 1;     // the console went away, as a terminal's hangup does
constexpr int kSigInt = 2;     // Ctrl-C
constexpr int kSigTerm = 15;   // the session ends: logoff or shutdown
constexpr int kSigBreak = 21;  // Ctrl-Break: SIGBREAK of the Windows C runtime
constexpr std::array<StopSignalName, 4> kConsoleEvents{{
    {kSigInt, "Ctrl-C (SIGINT)"},
    {kSigBreak, "Ctrl-Break (SIGBREAK)"},
    {kSigHup, "the console's closing (SIGHUP)"},
    {kSigTerm, "logoff or shutdown (SIGTERM)"},
}};
// After the close, logoff and shutdown events Windows ends the program about 5 s after the
// routine returns or began; the program gets most of that to reach its next safe point, and
// the forced end then runs before Windows would end it without one.
constexpr DWORD kEndingGraceMs = 4000;

StopHandler g_on_stop = nullptr;
StopHandler g_forced_end = nullptr;
std::mutex g_one_event_at_a_time;

int NumberOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return kSigInt;
    case CTRL_BREAK_EVENT:
      return kSigBreak;
    case CTRL_CLOSE_EVENT:
      return kSigHup;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return kSigTerm;
    default:
      return 0;
  }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const int number = NumberOf(event);
  if (number == 0) return FALSE;  // not ours: the next routine, or the system's default
  {
    const std::lock_guard<std::mutex> one(g_one_event_at_a_time);
    g_on_stop(number);
  }
  // The program ends once this routine returns: wait for it to end by itself, then end it.
  if (number == kSigHup || number == kSigTerm) {
    Sleep(kEndingGraceMs);
    const std::lock_guard<std::mutex> one(g_one_event_at_a_time);
    g_forced_end(number);
  }
  return TRUE;
}

DWORD WINAPI DeliverOnThisThread(LPVOID event) {
  OnConsoleEvent(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(event)));
  return 0;
}

}  // namespace

bool DeliverSystemStopEvent(unsigned long event) {
  HANDLE thread =
      CreateThread(nullptr, 0, DeliverOnThisThread,
                   reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(event)), 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  return true;
}

const StopSignalName* StopEvents(std::size_t& count) {
  count = kConsoleEvents.size();
  return kConsoleEvents.data();
}

void InstallStopHandler(StopHandler on_stop, StopHandler forced_end) {
  g_on_stop = on_stop;
  g_forced_end = forced_end;
  // A process started with Ctrl-C ignored (a new process group) keeps ignoring it: the console
  // does not deliver it then. A broken pipe is a failed write here already.
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

std::int64_t StopClockMs() {
  return static_cast<std::int64_t>(GetTickCount64());
}

void WriteErrorNow(const char* text) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  std::size_t left = std::strlen(text);
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(error, text, static_cast<DWORD>(left), &written, nullptr) || written == 0)
      return;
    text += written;
    left -= written;
  }
}

void RemoveFileNow(const char* path) {
  DeleteFileW(port::WideFromUtf8(path).c_str());
}

void ExitNow(int status) {
  // At once, as _exit does: no destructor may run under a command in the middle of a block.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace cli
