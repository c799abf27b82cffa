// A file's bytes, whole, for tests that look at what a command left on the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// Every byte of the file at `path`; nothing when it cannot be opened.
inline Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Makes the file at `path` hold exactly `content`.
inline void WriteFile(const std::filesystem::path& path, const Bytes& content) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(content.data()), static_cast<long>(content.size()));
}

}  // namespace testing_support
