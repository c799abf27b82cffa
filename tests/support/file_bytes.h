// A file's bytes, whole, for tests that look at what a command left on the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// Every byte of the file at `path`, or nothing when it cannot be opened: the one reader of
// whole files for every test.
inline std::optional<Bytes> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Every byte of the file at `path`; none when it cannot be opened.
inline Bytes ReadFile(const std::filesystem::path& path) {
  return FileBytes(path).value_or(Bytes{});
}

// The same as text.
inline std::string ReadText(const std::filesystem::path& path) {
  const Bytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Makes the file at `path` hold exactly `content`.
inline void WriteFile(const std::filesystem::path& path, const Bytes& content) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(content.data()), static_cast<long>(content.size()));
}

}  // namespace testing_support
