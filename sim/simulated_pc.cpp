#include "sim/simulated_pc.h"

namespace sim {

SimulatedPc::SimulatedPc(const BoardConfig& lpt1_config) : boards(lpt1_config) {}

files::TrapImageSource SimulatedPc::StandInTrapImage() {
  boards.lpt1.ExpectTrapImage(stand_in.Bytes());
  files::TrapImageSource source = files::TrapImageAs(files::kTrapFileName, files::kTrapFileName);
  // Handed over as bytes: no file of it exists for any search or any other program to find.
  source.preloaded = stand_in.Shared();
  source.description = "the simulation's built-in stand-in for trap.bin";
  return source;
}

files::TrapImageSource SimulatedPc::TrapImageAt(const std::string& path) {
  boards.lpt1.ClearExpectedTrapImage();
  return files::TrapImageAt(path);
}

}  // namespace sim
