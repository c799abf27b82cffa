#include "sim/sim_trap_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace sim {
namespace {

inline constexpr const char* kBanner =
    "Zelvok Jtag simulation: stand-in for the trap handler. Not target code; "
    "the simulated board only compares it.";
constexpr std::size_t kStandInLength = 1000;  // loads as four pieces: 252, 252, 252, 244
constexpr unsigned kPatternStep = 0x9D;       // odd: the pattern runs through all 256 values
inline constexpr const char* kMemfdName = "zelvok-sim-trap";
inline constexpr const char* kFdDirectory = "/proc/self/fd/";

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

SimTrapImage::SimTrapImage() : bytes_(StandInTrapImage()) {
  fd_ = ::memfd_create(kMemfdName, MFD_CLOEXEC);
  if (fd_ < 0) return;
  std::size_t written = 0;
  while (written < bytes_.size()) {
    const ssize_t n = ::write(fd_, bytes_.data() + written, bytes_.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (written == bytes_.size()) path_ = kFdDirectory + std::to_string(fd_);
}

SimTrapImage::~SimTrapImage() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace sim
