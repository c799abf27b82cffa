// Where a request to stop comes from, as the command-line front end asks it: a signal the
// program received. Tests give their own.
#pragma once

#include <cstdint>
#include <string>

#include "port/port_registers.h"

namespace cli {

class StopSource {
 public:
  virtual ~StopSource() = default;
  // The signal that asked the program to stop, or 0 while none has.
  virtual int StopSignal() = 0;
  // The temporary file the running command holds (empty: none), which must be removed if the
  // program has to end at once.
  virtual void HoldTemporaryFile(const std::string& path) = 0;
  // The port's data path and data register while the program holds the port (null: not any
  // more), so that a program that has to end at once can still drop TCK and TRST.
  virtual void HoldPortLines(port::PortRegisters* /*registers*/, std::uint16_t /*data_register*/) {}
};

// Never asks to stop and holds nothing.
StopSource& NoStopSource();

}  // namespace cli
