// The benchmarks' 2 MB image: bytes that look random and hold no 4096-byte piece of 0xFF, so
// that a write sends every piece, the same bytes in every run.
#pragma once

#include <cstdint>
#include <fstream>
#include <vector>

namespace bench {

constexpr std::uint32_t kRandomImageBytes = 0x200000;

// Writes the image to `path`; false when it could not be written whole.
inline bool WriteRandomImage(const char* path) {
  std::vector<char> image(kRandomImageBytes);
  std::uint64_t state = 0x5EED;
  for (char& b : image) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;  // Knuth's LCG
    b = static_cast<char>(state >> 56);
  }
  std::ofstream out(path, std::ios::binary);
  out.write(image.data(), static_cast<long>(image.size()));
  return static_cast<bool>(out);
}

}  // namespace bench
