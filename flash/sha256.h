// The SHA-256 of what a command read, wrote or compared, as sha256sum, certutil and
// Get-FileHash print it: the system's own implementation (libcrypto on Linux, CNG on Windows),
// one file per system, so that a repairer can compare a dump with a known-good one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace flash {

constexpr std::size_t kSha256Bytes = 32;

// Bytes added in pieces, in order; Hex() ends it.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Add(const std::uint8_t* bytes, std::size_t length);
  // The digest of every byte added, as 64 lower-case hex digits; empty when the system's
  // implementation failed at any step (nothing to show rather than a wrong checksum). Once.
  std::string Hex();

 private:
  // The system's part: the digest into `digest` (kSha256Bytes); false when it failed.
  bool Finish(std::uint8_t* digest);

  struct State;  // the system's hash object
  std::unique_ptr<State> state_;
};

// Sha256 of `length` bytes at once.
std::string Sha256Hex(const std::uint8_t* bytes, std::size_t length);

}  // namespace flash
