#include "trap/asm/prefix.h"

namespace st20asm {
namespace {

constexpr std::uint8_t Component(Function function, std::uint32_t data) {
  return static_cast<std::uint8_t>(static_cast<unsigned>(function) << 4 | (data & 0xF));
}

void AppendShortest(std::vector<std::uint8_t>& out, Function function, std::uint32_t value) {
  const auto signed_value = static_cast<std::int32_t>(value);
  if (signed_value >= 16) {
    AppendShortest(out, Function::kPfix, value >> 4);
  } else if (signed_value < 0) {
    AppendShortest(out, Function::kNfix, ~value >> 4);
  }
  out.push_back(Component(function, value));
}

}  // namespace

std::vector<std::uint8_t> Encode(Function function, std::uint32_t value, std::size_t length) {
  std::vector<std::uint8_t> shortest;
  AppendShortest(shortest, function, value);
  std::vector<std::uint8_t> bytes;
  if (length > shortest.size())
    bytes.assign(length - shortest.size(), Component(Function::kPfix, 0));
  bytes.insert(bytes.end(), shortest.begin(), shortest.end());
  return bytes;
}

std::size_t ShortestLength(std::uint32_t value) {
  return Encode(Function::kOpr, value).size();
}

}  // namespace st20asm
