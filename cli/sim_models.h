// The simulated board's flash chip models as the command line offers them: the values of
// --sim-flash, for the parser, --help and the man page, in plain words.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct SimFlashModel {
  std::string name;         // the value of --sim-flash
  std::string description;  // one line for --help
};

// Every model, the default first.
const std::vector<SimFlashModel>& SimFlashModels();

}  // namespace cli
