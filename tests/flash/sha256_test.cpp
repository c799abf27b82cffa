// The system's SHA-256 against the published test vectors (FIPS 180-2), whole and fed in
// pieces as the write feeds it: a checksum a repairer compares with sha256sum must be the same.
#include "flash/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct VectorCase {
  const char* name;
  std::string message;
  std::size_t piece;  // bytes per Add; 0: all at once
  const char* digest;
};

class Sha256Vectors : public ::testing::TestWithParam<VectorCase> {};

TEST_P(Sha256Vectors, GiveThePublishedDigestInLowerCaseHex) {
  const VectorCase& c = GetParam();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.message.data());
  if (c.piece == 0) {
    EXPECT_EQ(flash::Sha256Hex(bytes, c.message.size()), c.digest);
    return;
  }
  flash::Sha256 sha;
  for (std::size_t at = 0; at < c.message.size(); at += c.piece)
    sha.Add(bytes + at, std::min(c.piece, c.message.size() - at));
  EXPECT_EQ(sha.Hex(), c.digest);
}

INSTANTIATE_TEST_SUITE_P(
    Flash, Sha256Vectors,
    ::testing::Values(
        VectorCase{"Abc", "abc", 0,
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        VectorCase{"Empty", "", 0,
                   "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        VectorCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 0,
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // A million 'a' in 4096-byte pieces, as a write's pieces go in, and in odd ones.
        VectorCase{"AMillionAInPieces", std::string(1000000, 'a'), 4096,
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        VectorCase{"AMillionAInOddPieces", std::string(1000000, 'a'), 999,
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sha256, EndsOnceAndGivesNothingAfter) {
  flash::Sha256 sha;
  const std::uint8_t byte = 'a';
  sha.Add(&byte, 1);
  EXPECT_EQ(sha.Hex().size(), 64u);
  EXPECT_EQ(sha.Hex(), "");  // not the digest of a hash that was already ended
}

}  // namespace
