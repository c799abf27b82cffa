/*
 * Turns integers, flags and byte blocks into a flat stream of bytes and back. The stream carries
 * no tags, so fields must be read in the order and widths they were written. The reader checks
 * what is left before it moves on, and its first failure sticks, so a caller can read several
 * fields and test Failed() once.
 */
#include "sim/state_codec.h"

namespace sim {
namespace {

constexpr int kBitsPerByte = 8;
constexpr std::size_t kWordBytes = 4;

}  // namespace

void StateWriter::U32(std::uint32_t value) {
  for (std::size_t i = 0; i < kWordBytes; ++i)
    bytes_.push_back(static_cast<std::uint8_t>(value >> (kBitsPerByte * i)));
}

// Low word first: 0x0000000100000002 is stored as 02 00 00 00 01 00 00 00.
void StateWriter::U64(std::uint64_t value) {
  U32(static_cast<std::uint32_t>(value));
  U32(static_cast<std::uint32_t>(value >> (kBitsPerByte * kWordBytes)));
}

void StateWriter::Bytes(const std::vector<std::uint8_t>& bytes) {
  U32(static_cast<std::uint32_t>(bytes.size()));
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

bool StateReader::Take(std::size_t count) {
  if (Failed()) return false;
  // position_ never passes the size, so this subtraction cannot wrap, as position_ + count could
  // for a huge count.
  if (bytes_.size() - position_ < count) {
    Fail("it ends too early");
    return false;
  }
  return true;
}

void StateReader::Fail(const std::string& why) {
  if (why_.empty()) why_ = why;
}

std::uint8_t StateReader::U8() {
  if (!Take(1)) return 0;
  return bytes_[position_++];
}

std::uint32_t StateReader::U32() {
  if (!Take(kWordBytes)) return 0;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < kWordBytes; ++i)
    value |= std::uint32_t{bytes_[position_++]} << (kBitsPerByte * i);
  return value;
}

std::uint64_t StateReader::U64() {
  const std::uint64_t low = U32();
  const std::uint64_t high = U32();
  return low | high << (kBitsPerByte * kWordBytes);
}

bool StateReader::Bool() {
  const std::uint8_t value = U8();
  if (value > 1) Fail("a yes-or-no field holds " + std::to_string(value));
  return value == 1;
}

std::vector<std::uint8_t> StateReader::Bytes(std::size_t size) {
  const std::uint32_t length = U32();
  if (Failed()) return {};
  // Compared before anything is copied, so a damaged length never sizes an allocation.
  if (length != size) {
    Fail("a field of " + std::to_string(length) + " bytes where " + std::to_string(size) +
         " belong");
    return {};
  }
  if (!Take(size)) return {};
  const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(position_);
  position_ += size;
  return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(size));
}

}  // namespace sim
