#include "board/detect.h"

#include <vector>

#include "link/single_reads.h"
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

namespace {

bool SameScan(const jtag::IdcodeScan& a, const jtag::IdcodeScan& b) {
  return a.idcode == b.idcode && a.ir_capture == b.ir_capture;
}

// The IDCODE and the instruction capture. On the checked link they are what two scans gave
// alike, within kConfirmReadTries scans: one flipped TDO bit must not name another CPU. False
// when no two agreed; `scan` is then the last one.
bool ScanConfirmed(ProgramState& state, jtag::IdcodeScan& scan) {
  scan = state.tap.ScanIdcode();
  if (state.link.Mode == debuglink::LinkMode::kExact) return true;
  std::vector<jtag::IdcodeScan> scans{scan};
  for (int read = 1; read < debuglink::kConfirmReadTries; ++read) {
    scan = state.tap.ScanIdcode();
    for (const jtag::IdcodeScan& earlier : scans)
      if (SameScan(earlier, scan)) return true;
    scans.push_back(scan);
  }
  return false;
}

}  // namespace

Outcome Detect(ProgramState& state, UserInterface& ui, const CommandArgs& /*args*/) {
  if (!CommonPreamble(state, ui)) return NotStarted();
  state.tap.JtagInit(ui);
  jtag::IdcodeScan scan;
  const bool steady = ScanConfirmed(state, scan);
  state.tap.IdentifyCpu(scan.idcode, ui);
  // Let the CPU run on as it found it.
  state.tap.JtagRelease();

  Outcome result;
  result.value = scan.idcode;
  if (!steady) {
    result = Failed(Failure::kIdcodeUnsteady);
    result.value = scan.idcode;
  } else if (jtag::IdcodeFromStuckTdo(scan.idcode)) {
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
