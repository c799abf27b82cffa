// A stop source for tests: a signal "arrives" when the test's condition says so, and every
// temporary file the commands announce is written down.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/stop_source.h"

namespace cli_testing {

class FakeStop final : public cli::StopSource {
 public:
  std::function<int()> signal;  // asked at every safe point; 0 while no signal has come
  int asks = 0;
  std::vector<std::string> held;  // every HoldTemporaryFile, "" when let go

  int StopSignal() override {
    ++asks;
    return signal ? signal() : 0;
  }
  void HoldTemporaryFile(const std::string& path) override { held.push_back(path); }
};

}  // namespace cli_testing
