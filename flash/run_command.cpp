#include "flash/run_command.h"

#include "board/connect.h"
#include "board/detect.h"
#include "flash/flash_erase.h"
#include "flash/flash_read.h"
#include "flash/flash_verify.h"
#include "flash/flash_write.h"
#include "program/command_guard.h"

namespace flash {
namespace {

using program::CommandKind;
using program::Outcome;

// NOR programming only clears bits: over flash that was not erased, every piece completes and
// the chip still holds neither the old content nor the image. Only reading it back proves it.
Ran WriteAndReadBack(program::ProgramState& state, program::UserInterface& ui,
                     const program::CommandArgs& args) {
  const Outcome written = WriteFlash(state, ui, args);
  if (!written.Done() || !args.read_back) return {written, false};
  // The image and the window the write used: the window's dialog is not shown again, and a
  // capacity button changed during the write does not move the comparison.
  program::CommandArgs again = args;
  again.file = written.file;
  again.window = written.window;
  Outcome proved = VerifyFlash(state, ui, again);
  proved.pieces = written.pieces;
  proved.pieces_skipped = written.pieces_skipped;
  return {proved, true};
}

Ran Dispatch(CommandKind kind, program::ProgramState& state, program::UserInterface& ui,
             const program::CommandArgs& args) {
  switch (kind) {
    case CommandKind::kDetect:
      return {board::Detect(state, ui, args)};
    case CommandKind::kConnect:
      return {board::Connect(state, ui, args)};
    case CommandKind::kErase:
      return {EraseFlash(state, ui, args)};
    case CommandKind::kWrite:
      return WriteAndReadBack(state, ui, args);
    case CommandKind::kRead:
      return {ReadFlash(state, ui, args)};
    case CommandKind::kVerify:
      return {VerifyFlash(state, ui, args)};
    case CommandKind::kBlankCheck:
      break;
  }
  return {BlankCheckFlash(state, ui, args)};
}

}  // namespace

Ran RunCommand(CommandKind kind, program::StepPlan& plan, program::ProgramState& state,
               program::UserInterface& ui, program::CommandArgs args) {
  plan.Prepare(kind, state, args);
  Ran ran;
  ran.outcome = program::RunGuarded(ui, [&] {
    ran = Dispatch(kind, state, ui, args);
    return ran.outcome;
  });
  plan.Ran(kind, ran.outcome);
  return ran;
}

}  // namespace flash
