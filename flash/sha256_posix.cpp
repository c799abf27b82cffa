// SHA-256 by OpenSSL's libcrypto.
#include <openssl/evp.h>

#include "flash/sha256.h"

namespace flash {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  bool ok = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  state_->ok =
      state_->context != nullptr && EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(state_->context);
}

void Sha256::Add(const std::uint8_t* bytes, std::size_t length) {
  if (state_->ok && length > 0) state_->ok = EVP_DigestUpdate(state_->context, bytes, length) == 1;
}

bool Sha256::Finish(std::uint8_t* digest) {
  unsigned int length = 0;
  const bool done = state_->ok && EVP_DigestFinal_ex(state_->context, digest, &length) == 1 &&
                    length == kSha256Bytes;
  state_->ok = false;
  return done;
}

}  // namespace flash
