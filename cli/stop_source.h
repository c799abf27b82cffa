// Where a request to stop comes from, as the command-line front end asks it: a signal the
// program received. Tests give their own.
#pragma once

#include <string>

namespace cli {

class StopSource {
 public:
  virtual ~StopSource() = default;
  // The signal that asked the program to stop, or 0 while none has.
  virtual int StopSignal() = 0;
  // The temporary file the running command holds (empty: none), which must be removed if the
  // program has to end at once.
  virtual void HoldTemporaryFile(const std::string& path) = 0;
};

// Never asks to stop and holds nothing.
StopSource& NoStopSource();

}  // namespace cli
