// SHA-256 by CNG, in the calls Windows 7 has: a hash object fed in pieces (BCryptHash, the
// one-shot call, came only with Windows 10).
#include <windows.h>
// windows.h first: bcrypt.h takes its types from it.
#include <bcrypt.h>

#include "flash/sha256.h"

namespace flash {
namespace {

bool Succeeded(NTSTATUS status) {
  return status >= 0;  // BCRYPT_SUCCESS: every NTSTATUS of success or information
}

}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // No object buffer: since Windows 7 CNG keeps the hash object itself.
  state_->ok =
      Succeeded(
          BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
      Succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() {
  if (state_->hash != nullptr) BCryptDestroyHash(state_->hash);
  if (state_->algorithm != nullptr) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Sha256::Add(const std::uint8_t* bytes, std::size_t length) {
  // BCryptHashData takes a ULONG count: larger inputs go in slices.
  constexpr std::size_t kSlice = 1u << 30;
  while (state_->ok && length > 0) {
    const std::size_t n = length < kSlice ? length : kSlice;
    state_->ok = Succeeded(
        BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes), static_cast<ULONG>(n), 0));
    bytes += n;
    length -= n;
  }
}

bool Sha256::Finish(std::uint8_t* digest) {
  const bool done = state_->ok && Succeeded(BCryptFinishHash(state_->hash, digest,
                                                             static_cast<ULONG>(kSha256Bytes), 0));
  state_->ok = false;
  return done;
}

}  // namespace flash
