#include "cli/sim_models.h"

#include "sim/flash_chip.h"

namespace cli {

const std::vector<SimFlashModel>& SimFlashModels() {
  static const std::vector<SimFlashModel> models = [] {
    std::vector<SimFlashModel> list;
    for (const sim::FlashChipModel& model : sim::FlashChipModels())
      list.push_back({std::string(model.name), std::string(model.description)});
    return list;
  }();
  return models;
}

}  // namespace cli
