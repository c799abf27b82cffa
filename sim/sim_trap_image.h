// The simulation's stand-in for the trap handler's image. A real board would run trap.bin as
// code, so this one never lies on disk where a real run could find it: it is handed to connect
// as bytes held in memory, and is gone when the process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

// The stand-in's bytes: a banner that says what it is, then a fixed pattern. A whole number of
// words long, like the images of real trap handlers.
std::vector<std::uint8_t> StandInTrapImage();

class SimTrapImage {
 public:
  SimTrapImage() : bytes_(std::make_shared<const std::vector<std::uint8_t>>(StandInTrapImage())) {}

  const std::vector<std::uint8_t>& Bytes() const { return *bytes_; }
  // The same bytes, shared with whoever loads them.
  std::shared_ptr<const std::vector<std::uint8_t>> Shared() const { return bytes_; }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

}  // namespace sim
