// The simulation's stand-in for the trap handler's image. A real board would run trap.bin as
// code, so this one never lies on disk where a real run could find it: it lives in an
// anonymous in-memory file of this process, reachable only through its /proc/self/fd path,
// and is gone when the process ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The stand-in's bytes: a banner that says what it is, then a fixed pattern. A whole number of
// words long, like the images of real trap handlers.
std::vector<std::uint8_t> StandInTrapImage();

class SimTrapImage {
 public:
  // The stand-in in a new in-memory file.
  SimTrapImage();
  ~SimTrapImage();
  SimTrapImage(const SimTrapImage&) = delete;
  SimTrapImage& operator=(const SimTrapImage&) = delete;

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // A path that opens the in-memory file; empty when it could not be made.
  const std::string& Path() const { return path_; }

 private:
  std::vector<std::uint8_t> bytes_;
  int fd_ = -1;
  std::string path_;
};

}  // namespace sim
