// Where the link layers' few user-visible lines go ("Init JTAG", the IDCODE and CPU lines).
#pragma once

#include <string>

namespace jtag {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Appends one whole line at the end of the log.
  virtual void AppendLog(const std::string& line) = 0;
};

}  // namespace jtag
