// Every command as every front end runs it: with the steps the plan chooses, the write followed
// by its read-back, an exception turned into a failure line, and the plan told how it ended.
// A front end only says which command and, where it has them, the file and streams.
#pragma once

#include "program/command.h"
#include "program/program_state.h"
#include "program/step_plan.h"
#include "program/user_interface.h"

namespace flash {

// How a command ran: its outcome, and whether that is the write's read-back.
struct Ran {
  program::Outcome outcome;
  bool read_back = false;
};

// Runs the command `kind` on `state` with the steps `plan` chooses (over what `args` says of
// them), then tells the plan. A write that got to "Flash Yazildi  " and is to be read back is
// followed by verify's command on the same image and window ("Init JTAG", "CPU OK",
// "Verify [...]", "Verify OK" or "Verify Fail [...] ...", the separator); the outcome is then
// the read-back's, with the write's piece counts. A command that throws ends as RunGuarded
// ends it.
Ran RunCommand(program::CommandKind kind, program::StepPlan& plan, program::ProgramState& state,
               program::UserInterface& ui, program::CommandArgs args = {});

}  // namespace flash
