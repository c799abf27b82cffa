#include "sim/sim_trap_image.h"

#include <cstring>

namespace sim {
namespace {

inline constexpr const char* kBanner =
    "Zelvok Jtag simulation: stand-in for the trap handler. Not target code; "
    "the simulated board only compares it.";
constexpr std::size_t kStandInLength = 1000;  // loads as four pieces: 252, 252, 252, 244
constexpr unsigned kPatternStep = 0x9D;       // odd: the pattern runs through all 256 values

}  // namespace

std::vector<std::uint8_t> StandInTrapImage() {
  std::vector<std::uint8_t> image(kStandInLength);
  const std::size_t banner = std::strlen(kBanner);
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = i < banner ? static_cast<std::uint8_t>(kBanner[i])
                          : static_cast<std::uint8_t>(i * kPatternStep);
  }
  return image;
}

}  // namespace sim
