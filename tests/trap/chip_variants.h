// Chips that take another of the choices their data sheets leave open, or that other parts of
// the family make, each wrapped around a chip model: the handler must work on either choice.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/flash_chip.h"

namespace trap_handler_testing {

// Passes everything to the model it wraps.
class ChipVariant : public sim::FlashChip {
 public:
  explicit ChipVariant(std::unique_ptr<sim::FlashChip> model) : model_(std::move(model)) {}

  std::string_view Name() const override { return model_->Name(); }
  std::uint32_t Size() const override { return model_->Size(); }
  unsigned BusBytes() const override { return model_->BusBytes(); }
  std::uint32_t Read(std::uint32_t offset, unsigned bytes, std::uint64_t now_ns) override {
    return model_->Read(offset, bytes, now_ns);
  }
  void Write(std::uint32_t offset, unsigned bytes, std::uint32_t value,
             std::uint64_t now_ns) override {
    model_->Write(offset, bytes, value, now_ns);
  }
  std::uint64_t BusyUntil() const override { return model_->BusyUntil(); }
  bool InReadArray() const override { return model_->InReadArray(); }
  std::vector<std::uint8_t>& Array() override { return model_->Array(); }
  const std::vector<std::uint8_t>& Array() const override { return model_->Array(); }
  std::vector<std::uint32_t> BlockStarts() const override { return model_->BlockStarts(); }
  void PowerOn() override { model_->PowerOn(); }
  void SetStuckCell(std::uint32_t offset) override { model_->SetStuckCell(offset); }
  void SetStuckBlock(std::uint32_t offset) override { model_->SetStuckBlock(offset); }
  std::uint32_t WrongWidthWrites() const override { return model_->WrongWidthWrites(); }
  void Save(sim::StateWriter& out) const override { model_->Save(out); }
  void Load(sim::StateReader& in) override { model_->Load(in); }

 protected:
  sim::FlashChip& Model() { return *model_; }

 private:
  std::unique_ptr<sim::FlashChip> model_;
};

// Intel/Sharp: the block unlock pair (60, D0) is a timed operation, as "clear block lock-bits"
// is on Sharp LH28F and 28F...J3 parts: until it ends every read gives the status with SR.7
// clear and the chip takes no command but read status (70).
class UnlockTakesTime final : public ChipVariant {
 public:
  static constexpr std::uint64_t kUnlockNs = 200'000;

  using ChipVariant::ChipVariant;

  std::uint32_t Read(std::uint32_t offset, unsigned bytes, std::uint64_t now_ns) override {
    if (Unlocking(now_ns)) return 0;
    return ChipVariant::Read(offset, bytes, now_ns);
  }
  void Write(std::uint32_t offset, unsigned bytes, std::uint32_t value,
             std::uint64_t now_ns) override {
    const std::uint8_t command = value & 0xFF;
    if (Unlocking(now_ns)) {
      if (command == kReadStatus) ChipVariant::Write(offset, bytes, value, now_ns);
      return;
    }
    ChipVariant::Write(offset, bytes, value, now_ns);
    if (last_ == kLockSetup && command == kUnlock) unlocked_at_ = now_ns + kUnlockNs;
    last_ = command;
  }
  bool InReadArray() const override { return unlocked_at_ == 0 && ChipVariant::InReadArray(); }
  // The unlock's end is noticed at the next access, as the models notice theirs.
  std::uint64_t BusyUntil() const override {
    return unlocked_at_ != 0 ? unlocked_at_ : ChipVariant::BusyUntil();
  }

 private:
  bool Unlocking(std::uint64_t now_ns) {
    if (now_ns >= unlocked_at_) unlocked_at_ = 0;
    return unlocked_at_ != 0;
  }

  static constexpr std::uint8_t kLockSetup = 0x60;
  static constexpr std::uint8_t kUnlock = 0xD0;
  static constexpr std::uint8_t kReadStatus = 0x70;
  std::uint8_t last_ = 0;
  std::uint64_t unlocked_at_ = 0;
};

// Intel/Sharp: a command the part does not know (an AMD unlock or reset cycle: AA, 55, F0) is a
// command sequence error, SR.5 and SR.4 set, and the chip reads its status until read array.
class UnknownCommandsFlagErrors final : public ChipVariant {
 public:
  using ChipVariant::ChipVariant;

  void Write(std::uint32_t offset, unsigned bytes, std::uint32_t value,
             std::uint64_t now_ns) override {
    const std::uint8_t command = value & 0xFF;
    if (second_cycle_ || Known(command)) {
      second_cycle_ = !second_cycle_ && TwoCycles(command);
      ChipVariant::Write(offset, bytes, value, now_ns);
      return;
    }
    // Block erase setup and a wrong confirm: how the model shows a sequence error.
    ChipVariant::Write(offset, bytes, kEraseSetup, now_ns);
    ChipVariant::Write(offset, bytes, 0x00, now_ns);
    ++unknown_commands_;
  }

  unsigned UnknownCommands() const { return unknown_commands_; }

 private:
  static constexpr std::uint8_t kEraseSetup = 0x20;
  static bool TwoCycles(std::uint8_t command) {
    return command == 0x40 || command == 0x10 || command == kEraseSetup || command == 0x60;
  }
  static bool Known(std::uint8_t command) {
    for (const std::uint8_t known : {0xFF, 0x90, 0x98, 0x70, 0x50, 0xB0, 0xD0}) {
      if (command == known) return true;
    }
    return TwoCycles(command);
  }
  bool second_cycle_ = false;
  unsigned unknown_commands_ = 0;
};

// AMD/JEDEC: in CFI query mode every write but a reset (F0) is ignored, where the models go
// back to the array at a wrong cycle. A x8/x16 part in byte mode then stays in query mode
// through the second byte cycle of a 16-bit query command, and so answers the x16 query.
class QueryIgnoresOtherWrites final : public ChipVariant {
 public:
  using ChipVariant::ChipVariant;

  void Write(std::uint32_t offset, unsigned bytes, std::uint32_t value,
             std::uint64_t now_ns) override {
    if (BusBytes() == 1 && bytes > 1) {
      // The bus's byte cycles, one by one, so that each meets the query mode as it is.
      for (unsigned i = 0; i < bytes; ++i) Write(offset + i, 1, (value >> (8 * i)) & 0xFF, now_ns);
      return;
    }
    const std::uint8_t command = value & 0xFF;
    if (in_query_ && command != kReset) return;
    ChipVariant::Write(offset, bytes, value, now_ns);
    // Program data of 98 leaves the chip busy, not in query mode.
    in_query_ = command == kQuery && !ChipVariant::InReadArray() && ChipVariant::BusyUntil() == 0;
  }

 private:
  static constexpr std::uint8_t kReset = 0xF0;
  static constexpr std::uint8_t kQuery = 0x98;
  bool in_query_ = false;
};

// Intel/Sharp: a program that asks a 1 over a 0 programs the other bits and ends without
// SR.4, as parts whose write state machine only drives the zeros do.
class ZeroToOneSetsNoError final : public ChipVariant {
 public:
  using ChipVariant::ChipVariant;

  std::uint32_t Read(std::uint32_t offset, unsigned bytes, std::uint64_t now_ns) override {
    const std::uint32_t value = ChipVariant::Read(offset, bytes, now_ns);
    return programmed_ ? value & ~std::uint32_t{kSr4ProgramError} : value;
  }
  void Write(std::uint32_t offset, unsigned bytes, std::uint32_t value,
             std::uint64_t now_ns) override {
    ChipVariant::Write(offset, bytes, value, now_ns);
    const std::uint8_t command = value & 0xFF;
    // The status after a program's data cycle, until another command.
    programmed_ = program_setup_;
    program_setup_ = !programmed_ && (command == 0x40 || command == 0x10);
  }

 private:
  static constexpr std::uint8_t kSr4ProgramError = 0x10;
  bool program_setup_ = false;
  bool programmed_ = false;
};

// An AMD/JEDEC part without CFI whose device ID the handler's table does not name: the
// model's autoselect with another device word.
class UnnamedDevice final : public ChipVariant {
 public:
  static constexpr std::uint16_t kDevice = 0x2277;

  using ChipVariant::ChipVariant;

  std::uint32_t Read(std::uint32_t offset, unsigned bytes, std::uint64_t now_ns) override {
    const bool autoselect = !ChipVariant::InReadArray() && ChipVariant::BusyUntil() == 0;
    const std::uint32_t value = ChipVariant::Read(offset, bytes, now_ns);
    if (autoselect && bytes == 2 && (offset & 0xFF) == kDeviceOffset) return kDevice;
    return value;
  }

 private:
  static constexpr std::uint32_t kDeviceOffset = 2;  // word 1
};

}  // namespace trap_handler_testing
