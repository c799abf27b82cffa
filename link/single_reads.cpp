#include "link/single_reads.h"

#include <algorithm>
#include <array>
#include <vector>

namespace debuglink {
namespace {

using Block = std::array<std::uint8_t, kPeekWordScratch>;

std::uint32_t WordOf(const Block& block) {
  return static_cast<std::uint32_t>(block[0]) | static_cast<std::uint32_t>(block[1]) << 8 |
         static_cast<std::uint32_t>(block[2]) << 16 | static_cast<std::uint32_t>(block[3]) << 24;
}

// One read of a series: after one that failed, with the bare acknowledge.
std::int32_t ReadInSeries(DebugLink& link, std::uint32_t address, std::uint8_t* into,
                          bool after_failure) {
  return after_failure ? link.PeekBlockAgain(address, into) : link.PeekBlock(address, into);
}

// Reads until two whole reads gave the same first `compared` bytes (all of the block when 0),
// at most kConfirmReadTries; the agreed copy goes to `into`. Returns its length, 0.
// `seed`, when given, is a first whole read of `seed_length` bytes, one of the tries.
std::int32_t ReadUntilTwoAgree(DebugLink& link, std::uint32_t address, std::uint8_t* into,
                               std::size_t compared, const std::uint8_t* seed = nullptr,
                               std::int32_t seed_length = 0) {
  struct Copy {
    Block bytes{};
    std::int32_t length = 0;
  };
  std::vector<Copy> copies;
  copies.reserve(kConfirmReadTries);
  if (seed != nullptr && seed_length > 0) {
    copies.emplace_back();
    std::copy_n(seed, seed_length, copies.back().bytes.begin());
    copies.back().length = seed_length;
  }
  bool failed = false;
  for (int read = static_cast<int>(copies.size()); read < kConfirmReadTries; ++read) {
    Copy incoming;
    incoming.length = ReadInSeries(link, address, incoming.bytes.data(), failed);
    failed = incoming.length <= 0;
    if (failed) continue;
    const auto n = compared != 0 ? compared : static_cast<std::size_t>(incoming.length);
    for (const Copy& copy : copies) {
      if (copy.length != incoming.length ||
          !std::equal(copy.bytes.begin(), copy.bytes.begin() + static_cast<long>(n),
                      incoming.bytes.begin()))
        continue;
      std::copy_n(incoming.bytes.begin(), incoming.length, into);
      return incoming.length;
    }
    if (!copies.empty()) link.NoteNoise();
    copies.push_back(incoming);
  }
  return 0;
}

constexpr std::size_t kWordBytes = 4;

}  // namespace

std::int32_t ReadBlockAgainOnFailure(DebugLink& link, std::uint32_t address, std::uint8_t* buffer) {
  if (link.Mode == LinkMode::kExact) return link.PeekBlock(address, buffer);
  std::int32_t n = 0;
  for (int read = 0; read < kSingleReadTries && n <= 0; ++read)
    n = ReadInSeries(link, address, buffer, read > 0);
  return std::max(n, 0);
}

bool ReadWordAgainOnFailure(DebugLink& link, std::uint32_t address, std::uint32_t& word) {
  if (link.Mode == LinkMode::kExact) return link.PeekWord(address, word);
  word = 0;
  Block scratch{};
  if (ReadBlockAgainOnFailure(link, address, scratch.data()) == 0) return false;
  word = WordOf(scratch);
  return true;
}

bool ReadWordConfirmed(DebugLink& link, std::uint32_t address, std::uint32_t& word) {
  if (link.Mode == LinkMode::kExact) return link.PeekWord(address, word);
  word = 0;
  Block agreed{};
  // The rest of the block the target sends with the word may differ: only the word counts.
  if (ReadUntilTwoAgree(link, address, agreed.data(), kWordBytes) == 0) return false;
  word = WordOf(agreed);
  return true;
}

std::int32_t ReadBlockConfirmed(DebugLink& link, std::uint32_t address, std::uint8_t* buffer) {
  if (link.Mode == LinkMode::kExact) return link.PeekBlock(address, buffer);
  return ReadUntilTwoAgree(link, address, buffer, 0);
}

std::int32_t ConfirmBlock(DebugLink& link, std::uint32_t address, std::uint8_t* buffer,
                          std::int32_t length) {
  if (link.Mode == LinkMode::kExact) return length;
  return ReadUntilTwoAgree(link, address, buffer, 0, buffer, length);
}

}  // namespace debuglink
