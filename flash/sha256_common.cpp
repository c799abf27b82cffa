#include "flash/sha256.h"

#include <array>

namespace flash {

std::string Sha256::Hex() {
  std::array<std::uint8_t, kSha256Bytes> digest{};
  if (!Finish(digest.data())) return {};
  constexpr const char* kDigits = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

std::string Sha256Hex(const std::uint8_t* bytes, std::size_t length) {
  Sha256 sha;
  sha.Add(bytes, length);
  return sha.Hex();
}

}  // namespace flash
