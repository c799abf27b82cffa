#include "board/detect.h"

#include "program/log_lines.h"
#include "program/shell.h"

namespace board {
using program::CommandArgs;
using program::Failed;
using program::Failure;
using program::kLogSeparator;
using program::NotStarted;
using program::Outcome;
using program::ProgramState;
using program::UserInterface;

Outcome Detect(ProgramState& state, UserInterface& ui, const CommandArgs& /*args*/) {
  if (!CommonPreamble(state, ui)) return NotStarted();
  state.tap.JtagInit(ui);
  const jtag::IdcodeScan scan = state.tap.ScanIdcode();
  state.tap.IdentifyCpu(scan.idcode, ui);
  // Let the CPU run on as it found it.
  state.tap.JtagRelease();

  Outcome result;
  result.value = scan.idcode;
  if (jtag::IdcodeFromStuckTdo(scan.idcode)) {
    result = Failed(Failure::kTdoStuck);
    result.value = scan.idcode;
  } else if (scan.ir_capture != jtag::kIrCaptureValue) {
    result = Failed(Failure::kIrCaptureWrong);
    result.value = scan.ir_capture;
  } else if (!jtag::CpuLineFor(scan.idcode)) {
    result = Failed(Failure::kUnknownCpu);
    result.value = scan.idcode;
  }
  ui.AppendLog(kLogSeparator);
  return result;
}

}  // namespace board
