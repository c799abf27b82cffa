// The flash chip on the CPU's bus for the chip models' tests: accesses as wide as the chip's
// bus at a board time the test moves, and the command cycles written from the data sheets
// (not taken from the models), so that the tests check the models against them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "sim/flash_chip.h"

namespace sim_test {

using sim::FlashChip;
using sim::FlashTimingPreset;

constexpr std::uint64_t kStartNs = 5'000'000;  // any board time: the chips keep no clock

// AMD/JEDEC command addresses as byte offsets: word addresses 555/2AA/55 in x16 mode; in byte
// mode the data sheets give AAA/555/AA.
constexpr std::uint32_t kFirstUnlock = 0xAAA;
constexpr std::uint32_t kSecondUnlockX16 = 0x554;
constexpr std::uint32_t kSecondUnlockX8 = 0x555;
constexpr std::uint32_t kQueryAddress = 0xAA;
// A x8-only part has no A-1: the byte addresses are 555/2AA/55 themselves, and query and
// autoselect byte n sits at byte n.
constexpr std::uint32_t kFirstUnlockX8Only = 0x555;
constexpr std::uint32_t kSecondUnlockX8Only = 0x2AA;
constexpr std::uint32_t kQueryAddressX8Only = 0x55;

constexpr std::uint8_t kDq7 = 0x80;
constexpr std::uint8_t kDq6 = 0x40;
constexpr std::uint8_t kDq5 = 0x20;
constexpr std::uint8_t kDq2 = 0x04;
constexpr std::uint8_t kSr7 = 0x80;
constexpr std::uint8_t kSr5 = 0x20;
constexpr std::uint8_t kSr4 = 0x10;
constexpr std::uint8_t kSr1 = 0x02;

inline std::string CaseName(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

inline bool IsIntel(const std::string& model) {
  return model.rfind("intel", 0) == 0;
}

inline bool IsX8Only(const std::string& model) {
  return model.rfind("amd8only", 0) == 0;
}

inline std::unique_ptr<FlashChip> Made(const std::string& model,
                                       FlashTimingPreset preset = FlashTimingPreset::kFast) {
  std::unique_ptr<FlashChip> chip = FlashChip::Make(model, preset);
  EXPECT_NE(chip, nullptr) << model;
  return chip;
}

// The chip on the CPU's bus, with the board's clock: accesses as wide as the chip's bus.
class Bus {
 public:
  explicit Bus(FlashChip& chip) : chip_(chip) {}

  void Write(std::uint32_t offset, std::uint32_t value) {
    chip_.Write(offset, chip_.BusBytes(), value, now_);
  }
  std::uint32_t Read(std::uint32_t offset) { return chip_.Read(offset, chip_.BusBytes(), now_); }
  std::uint8_t Status(std::uint32_t offset = 0) { return Read(offset) & 0xFF; }

  bool X8Only() const { return IsX8Only(std::string(chip_.Name())); }
  std::uint32_t FirstUnlock() const { return X8Only() ? kFirstUnlockX8Only : kFirstUnlock; }
  std::uint32_t SecondUnlock() const {
    if (X8Only()) return kSecondUnlockX8Only;
    return chip_.BusBytes() == 1 ? kSecondUnlockX8 : kSecondUnlockX16;
  }
  std::uint32_t QueryAddress() const { return X8Only() ? kQueryAddressX8Only : kQueryAddress; }
  // Bytes between query or autoselect words as the CPU sees them.
  std::uint32_t WordStride() const { return X8Only() ? 1 : 2; }
  void Unlock() {
    Write(FirstUnlock(), 0xAA);
    Write(SecondUnlock(), 0x55);
  }
  void AmdCommand(std::uint8_t command) {
    Unlock();
    Write(FirstUnlock(), command);
  }
  void AmdProgram(std::uint32_t offset, std::uint32_t data) {
    AmdCommand(0xA0);
    Write(offset, data);
  }
  void AmdErase(std::uint32_t offset) {
    AmdCommand(0x80);
    Unlock();
    Write(offset, 0x30);
  }
  void IntelProgram(std::uint32_t offset, std::uint32_t data) {
    Write(offset, 0x40);
    Write(offset, data);
  }
  void IntelErase(std::uint32_t offset) {
    Write(offset, 0x20);
    Write(offset, 0xD0);
  }
  void IntelUnlock(std::uint32_t offset) {
    Write(offset, 0x60);
    Write(offset, 0xD0);
  }
  // Program or erase in the chip's own command set (Intel: the block unlocked first).
  void Program(std::uint32_t offset, std::uint32_t data) {
    if (IsIntel(std::string(chip_.Name()))) {
      IntelUnlock(offset);
      IntelProgram(offset, data);
    } else {
      AmdProgram(offset, data);
    }
  }
  void Erase(std::uint32_t offset) {
    if (IsIntel(std::string(chip_.Name()))) {
      IntelUnlock(offset);
      IntelErase(offset);
    } else {
      AmdErase(offset);
    }
  }
  // Read mode again, with the command the handler uses for the chip's family.
  void ReadArray() { Write(0, IsIntel(std::string(chip_.Name())) ? 0xFF : 0xF0); }

  // Query data at a word offset: the low byte of a word in x16 mode, the byte at twice the
  // word offset in byte mode, the byte at the offset on a x8-only part.
  std::uint8_t Query(std::uint32_t word, std::uint32_t base = 0) {
    return chip_.Read(base + WordStride() * word, 1, now_);
  }
  std::uint16_t Query16(std::uint32_t word) {
    return static_cast<std::uint16_t>(Query(word) | Query(word + 1) << 8);
  }

  void WaitUntilReady() {
    if (chip_.BusyUntil() > now_) now_ = chip_.BusyUntil();
  }
  // How long the operation just started runs.
  std::uint64_t BusyFor() const { return chip_.BusyUntil() - now_; }

  std::uint64_t now_ = kStartNs;

 private:
  FlashChip& chip_;
};

inline std::uint32_t CellAt(const FlashChip& chip, std::uint32_t offset) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < chip.BusBytes(); ++i) value |= chip.Array()[offset + i] << (8 * i);
  return value;
}

inline void SetCell(FlashChip& chip, std::uint32_t offset, std::uint32_t value) {
  for (unsigned i = 0; i < chip.BusBytes(); ++i) {
    chip.Array()[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace sim_test
