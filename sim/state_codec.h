// The simulated board's state as bytes, so that separate runs of a program can meet one board
// that stayed powered: a writer that appends fixed-width little-endian fields, and a reader
// that takes them back and says when the bytes run out or do not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class StateWriter {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U32(std::uint32_t value);
  void U64(std::uint64_t value);
  void Bool(bool value) { U8(value ? 1 : 0); }
  // A length, then the bytes.
  void Bytes(const std::vector<std::uint8_t>& bytes);

  const std::vector<std::uint8_t>& Result() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

class StateReader {
 public:
  explicit StateReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  // Each gives 0, false or nothing once the reader has failed; Failed() then says so.
  std::uint8_t U8();
  std::uint32_t U32();
  std::uint64_t U64();
  bool Bool();
  // Bytes written by StateWriter::Bytes, which must be exactly `size` long.
  std::vector<std::uint8_t> Bytes(std::size_t size);

  // Marks the state unusable, for a reason of the caller's ("unknown flash layout").
  void Fail(const std::string& why);
  bool Failed() const { return !why_.empty(); }
  const std::string& Why() const { return why_; }
  bool AtEnd() const { return position_ == bytes_.size(); }

 private:
  bool Take(std::size_t count);

  const std::vector<std::uint8_t>& bytes_;
  std::size_t position_ = 0;
  std::string why_;
};

}  // namespace sim
