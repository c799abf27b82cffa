#include "sim/target_memory.h"

#include <algorithm>

namespace sim {

namespace {

// Fibonacci hashing: the top byte of offset times 2^32 / golden ratio.
constexpr std::uint32_t kPatternMultiplier = 0x9E3779B1;
constexpr int kPatternShift = 24;
constexpr int kBitsPerByte = 8;
constexpr std::uint8_t kByteMask = 0xFF;

// Register slots, in the order of kRegisterAddresses.
enum Slot { kSlotCpuCheck, kSlotCpuControl, kSlotStartControl, kSlotEmiConfig, kSlotJtiptr };
constexpr std::uint32_t kWordAlignMask = ~(kRegisterBytes - 1);

}  // namespace

std::uint8_t FlashPatternByte(std::uint32_t offset) {
  return static_cast<std::uint8_t>((offset * kPatternMultiplier) >> kPatternShift);
}

TargetMemory::TargetMemory(FlashLayout layout)
    : flash_base_(layout == FlashLayout::k2Mb ? kFlashBase2Mb : kFlashBase1Mb),
      flash_(layout == FlashLayout::k2Mb ? kFlashSize2Mb : kFlashSize1Mb),
      seen_twice_(layout == FlashLayout::k1MbSeenTwice),
      ram_(kRamSize) {
  FillFlashWithPattern();
  PowerCycle();
}

int TargetMemory::RegisterIndex(std::uint32_t address) {
  switch (address & kWordAlignMask) {
    case kRegCpuCheck:
      return kSlotCpuCheck;
    case kRegCpuControl:
      return kSlotCpuControl;
    case kRegStartControl:
      return kSlotStartControl;
    case kRegEmiConfig:
      return kSlotEmiConfig;
    case kRegJtiptr:
      return kSlotJtiptr;
    default:
      return -1;
  }
}

std::uint8_t TargetMemory::ReadByte(std::uint32_t address) const {
  // Flash first: a flash read is by far the most frequent access.
  const std::uint32_t flash_offset = address - flash_base_;
  if (flash_offset < flash_.size()) return flash_[flash_offset];
  // Without A20 the chip cannot tell the lower megabyte of the window from the upper.
  if (seen_twice_ && address - kFlashBase2Mb < kFlashSize1Mb)
    return flash_[address - kFlashBase2Mb];
  // Where a 2 MB chip would begin, a 1 MB chip is not selected and the data lines float high.
  if (address - kFlashBase2Mb < kFlashSize2Mb) return kFlashErased;
  const std::uint32_t ram_offset = address - kRamBase;
  if (ram_offset < kRamSize) return ram_[ram_offset];
  return RegisterByte(address);
}

std::uint8_t TargetMemory::RegisterByte(std::uint32_t address) const {
  const int slot = RegisterIndex(address);
  if (slot < 0) return 0;
  const std::uint32_t word = read_faults_[slot].value_or(registers_[slot]);
  const int shift = static_cast<int>(address % kRegisterBytes) * kBitsPerByte;
  return static_cast<std::uint8_t>(word >> shift);
}

WriteOutcome TargetMemory::WriteByte(std::uint32_t address, std::uint8_t value) {
  if (address - flash_base_ < flash_.size()) return WriteOutcome::kRefused;
  const std::uint32_t ram_offset = address - kRamBase;
  if (ram_offset < kRamSize) {
    ram_[ram_offset] = value;
    return WriteOutcome::kStored;
  }
  const int slot = RegisterIndex(address);
  if (slot < 0 || slot == kSlotCpuCheck || slot == kSlotJtiptr) return WriteOutcome::kIgnored;
  const int shift = static_cast<int>(address % kRegisterBytes) * kBitsPerByte;
  std::uint32_t& word = registers_[slot];
  word = (word & ~(std::uint32_t{kByteMask} << shift)) | (std::uint32_t{value} << shift);
  return WriteOutcome::kStored;
}

std::uint32_t TargetMemory::ReadWord(std::uint32_t address) const {
  std::uint32_t word = 0;
  for (std::uint32_t i = 0; i < kRegisterBytes; ++i)
    word |= std::uint32_t{ReadByte(address + i)} << (i * kBitsPerByte);
  return word;
}

std::uint32_t TargetMemory::RegisterWord(std::uint32_t address) const {
  const int slot = RegisterIndex(address);
  return slot < 0 ? 0 : registers_[slot];
}

void TargetMemory::SetReadFault(std::uint32_t register_address,
                                std::optional<std::uint32_t> value) {
  const int slot = RegisterIndex(register_address);
  if (slot >= 0) read_faults_[slot] = value;
}

void TargetMemory::SetJtiptr(std::uint32_t value) {
  registers_[kSlotJtiptr] = value;
}

void TargetMemory::ProgramFlashByte(std::uint32_t address, std::uint8_t data) {
  flash_[address - flash_base_] &= data;
}

void TargetMemory::EraseFlashRange(std::uint32_t first, std::uint32_t size) {
  const auto begin = flash_.begin() + (first - flash_base_);
  std::fill(begin, begin + size, kFlashErased);
}

void TargetMemory::FillFlashWithPattern() {
  for (std::uint32_t i = 0; i < flash_.size(); ++i) flash_[i] = FlashPatternByte(i);
}

void TargetMemory::EraseFlash() {
  std::fill(flash_.begin(), flash_.end(), kFlashErased);
}

void TargetMemory::SetFlashImage(const std::vector<std::uint8_t>& image) {
  EraseFlash();
  const std::size_t n = std::min(image.size(), flash_.size());
  std::copy_n(image.begin(), n, flash_.begin());
}

void TargetMemory::PowerCycle() {
  std::fill(ram_.begin(), ram_.end(), 0);
  registers_ = {};
  registers_[kSlotCpuCheck] = kCpuCheckValue;
  registers_[kSlotJtiptr] = kJtiptrNoTrap;
}

void TargetMemory::Save(StateWriter& out) const {
  out.U32(flash_base_);
  out.Bool(seen_twice_);
  out.Bytes(flash_);
  out.Bytes(ram_);
  for (const std::uint32_t word : registers_) out.U32(word);
}

void TargetMemory::Load(StateReader& in) {
  const std::uint32_t base = in.U32();
  const bool seen_twice = in.Bool();
  if (!in.Failed() && (base != flash_base_ || seen_twice != seen_twice_))
    in.Fail("it holds a board with another flash layout");
  std::vector<std::uint8_t> flash = in.Bytes(flash_.size());
  std::vector<std::uint8_t> ram = in.Bytes(ram_.size());
  std::array<std::uint32_t, kRegisterCount> registers{};
  for (std::uint32_t& word : registers) word = in.U32();
  if (in.Failed()) return;
  flash_ = std::move(flash);
  ram_ = std::move(ram);
  registers_ = registers;
}

}  // namespace sim
