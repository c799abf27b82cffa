#include "target/connect.h"

namespace target {

CommandResult Connect(ProgramState& state, UserInterface& ui) {
  if (!CommonPreamble(state, ui)) return CommandResult::kNotStarted;
  ui.ClearLog();
  state.tap.JtagInit(ui);
  state.tap.EnterDebugDR();
  // The name decides nothing: an unknown CPU only leaves out its line.
  state.tap.IdentifyCpu(state.tap.ReadIdcode(), ui);
  return CommandResult::kDone;
}

}  // namespace target
