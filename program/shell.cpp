#include "program/shell.h"

#include <string>

#include "program/log_lines.h"

namespace program {
namespace {

constexpr std::int32_t kStartHalfClockDelay = 1;

// The port layer keeps its reasons; each front end reports them under its own name, and the
// dialog that follows shows them as its details.
std::string ReportOpenFailures(const port::LptPort& lpt, UserInterface& ui) {
  std::string details;
  for (const std::string& reason : lpt.LastOpenFailures()) {
    ui.ReportSystemError(reason);
    if (!details.empty()) details += '\n';
    details += reason;
  }
  return details;
}

}  // namespace

bool StartUp(ProgramState& state, UserInterface& ui, std::uint16_t first_port) {
  state.lpt.PortBase = first_port;
  state.tap.HalfClockDelay = kStartHalfClockDelay;
  state.link.ReceiveWaitLimit = debuglink::kDefaultReceiveWaitLimit;
  state.lpt.PortReady = true;
  std::string details;
  if (port::AccessMustBeObtained(state.lpt.GetOsFamily()) &&
      !state.lpt.OpenPortAccess(state.lpt.PortBase,
                                state.lpt.PortBase + port::kSecondBlockOffset)) {
    details = ReportOpenFailures(state.lpt, ui);
    state.lpt.PortReady = false;
  }
  if (!state.lpt.PortReady) ui.ShowError(kErrorNoPortAtStart, details);
  return state.lpt.PortReady;
}

bool CommonPreamble(ProgramState& state, UserInterface& ui) {
  // The port choice takes effect here, at the start of a command, and only here.
  if (ui.Lpt1Checked()) state.lpt.PortBase = port::kLpt1.usual_base;
  if (ui.Lpt2Checked()) state.lpt.PortBase = port::kLpt2.usual_base;
  if (!state.lpt.PortReady) {
    ui.ShowError(kErrorPortNotReady, {});
    return false;
  }
  // Access follows the port choice: never touch a port that was not granted.
  if (port::AccessMustBeObtained(state.lpt.GetOsFamily()) &&
      !state.lpt.FollowPortBase(state.lpt.PortBase)) {
    ui.ShowError(kErrorPortNotReady, ReportOpenFailures(state.lpt, ui));
    return false;
  }
  return true;
}

void ShutDown(ProgramState& state, const std::function<void()>& before_access_is_given_back) {
  if (!state.lpt.PortReady) return;
  const bool must_obtain = port::AccessMustBeObtained(state.lpt.GetOsFamily());
  // After a failed switch the port held is not PortBase: release the board we last drove.
  if (must_obtain && state.lpt.HeldBase() != 0) state.lpt.PortBase = state.lpt.HeldBase();
  if (!must_obtain || state.lpt.HeldBase() != 0) state.tap.JtagRelease();
  if (before_access_is_given_back) before_access_is_given_back();
  if (must_obtain)
    state.lpt.ClosePortAccess(state.lpt.PortBase, state.lpt.PortBase + port::kSecondBlockOffset);
}

}  // namespace program
