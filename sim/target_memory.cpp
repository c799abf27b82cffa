/*
 * Models the target's memory map: flash ending where RAM begins, the RAM itself, and a few
 * registers held in slots. Reads try flash, then RAM, then the registers, and give 0 where none
 * matches; byte writes use the same order but are refused in the flash range. Bus reads go through
 * the chip's current mode, while the peeking functions look straight at its cells. Save and Load
 * carry the contents between runs and must keep the same field order.
 */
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
// Clears the low address bits so that any byte of a register finds its slot; this works only while
// kRegisterBytes is a power of two.
constexpr std::uint32_t kWordAlignMask = ~(kRegisterBytes - 1);

}  // namespace

// The product wraps at 32 bits and its top byte is kept: offset 1 gives 0x9E, offset 2 gives 0x3C
// (from 0x3C6EF362).
std::uint8_t FlashPatternByte(std::uint32_t offset) {
  return static_cast<std::uint8_t>((offset * kPatternMultiplier) >> kPatternShift);
}

// The size and base are derived from chip_, so chip_ must be declared before them in the class:
// members are initialized in declaration order, not in the order of this list.
TargetMemory::TargetMemory(std::unique_ptr<FlashChip> chip, bool seen_twice,
                           const BoardClock& clock)
    : chip_(std::move(chip)),
      flash_size_(chip_->Size()),
      flash_base_(kRamBase - flash_size_),
      seen_twice_(seen_twice && flash_size_ == kFlashSize1Mb),
      clock_(clock),
      ram_(kRamSize) {
  FillFlashWithPattern();
  PowerCycle();
}

// Size and base change together, so that flash still ends at kRamBase. RAM and registers keep
// their contents.
void TargetMemory::ReplaceChip(std::unique_ptr<FlashChip> chip, bool seen_twice) {
  chip_ = std::move(chip);
  flash_size_ = chip_->Size();
  flash_base_ = kRamBase - flash_size_;
  seen_twice_ = seen_twice && flash_size_ == kFlashSize1Mb;
  FillFlashWithPattern();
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

std::uint8_t TargetMemory::ReadByte(std::uint32_t address) {
  // Flash first: a flash read is by far the most frequent access.
  std::uint32_t offset = 0;
  switch (PlaceOf(address, offset)) {
    case FlashPlace::kChip:
      // In read-array mode the cells are the answer; in any other mode the chip is asked, with the
      // board's present time.
      if (chip_->InReadArray()) return chip_->Array()[offset];
      return ChipByte(offset);
    case FlashPlace::kFloating:
      return kFlashErased;  // the data lines float high
    case FlashPlace::kNone:
      break;
  }
  // Unsigned: an address below kRamBase wraps to a huge offset (kRamBase - 1 gives 0xFFFFFFFF), so
  // one comparison checks both ends of RAM.
  const std::uint32_t ram_offset = address - kRamBase;
  if (ram_offset < kRamSize) return ram_[ram_offset];
  return RegisterByte(address);
}

std::uint8_t TargetMemory::ChipByte(std::uint32_t offset) {
  return static_cast<std::uint8_t>(chip_->Read(offset, 1, clock_.now_ns));
}

// Shows the flash cells whatever mode the chip is in, and changes nothing.
std::uint8_t TargetMemory::PeekByte(std::uint32_t address) const {
  std::uint32_t offset = 0;
  switch (PlaceOf(address, offset)) {
    case FlashPlace::kChip:
      return chip_->Array()[offset];
    case FlashPlace::kFloating:
      return kFlashErased;
    case FlashPlace::kNone:
      break;
  }
  const std::uint32_t ram_offset = address - kRamBase;
  if (ram_offset < kRamSize) return ram_[ram_offset];
  return RegisterByte(address);
}

std::uint8_t TargetMemory::RegisterByte(std::uint32_t address) const {
  const int slot = RegisterIndex(address);
  if (slot < 0) return 0;
  // A read fault hides the stored word without altering it, so clearing the fault brings the real
  // value back.
  const std::uint32_t word = read_faults_[slot].value_or(registers_[slot]);
  const int shift = static_cast<int>(address % kRegisterBytes) * kBitsPerByte;
  return static_cast<std::uint8_t>(word >> shift);
}

WriteOutcome TargetMemory::WriteByte(std::uint32_t address, std::uint8_t value) {
  if (address - flash_base_ < flash_size_) return WriteOutcome::kRefused;
  const std::uint32_t ram_offset = address - kRamBase;
  if (ram_offset < kRamSize) {
    ram_[ram_offset] = value;
    return WriteOutcome::kStored;
  }
  const int slot = RegisterIndex(address);
  // These two slots are read-only to byte writes; kSlotJtiptr is set through SetJtiptr instead.
  if (slot < 0 || slot == kSlotCpuCheck || slot == kSlotJtiptr) return WriteOutcome::kIgnored;
  const int shift = static_cast<int>(address % kRegisterBytes) * kBitsPerByte;
  std::uint32_t& word = registers_[slot];
  // Replaces one byte and keeps the others: 0xAA written at byte 1 of 0x11223344 (shift 8) gives
  // 0x1122AA44.
  word = (word & ~(std::uint32_t{kByteMask} << shift)) | (std::uint32_t{value} << shift);
  return WriteOutcome::kStored;
}

// Little-endian and built from PeekByte, so a register's read fault shows here, whereas
// RegisterWord gives the stored value.
std::uint32_t TargetMemory::ReadWord(std::uint32_t address) const {
  std::uint32_t word = 0;
  for (std::uint32_t i = 0; i < kRegisterBytes; ++i)
    word |= std::uint32_t{PeekByte(address + i)} << (i * kBitsPerByte);
  return word;
}

std::uint32_t TargetMemory::RegisterWord(std::uint32_t address) const {
  const int slot = RegisterIndex(address);
  return slot < 0 ? 0 : registers_[slot];
}

// An empty value removes the fault. Faults outlast PowerCycle and are not part of the saved state.
void TargetMemory::SetReadFault(std::uint32_t register_address,
                                std::optional<std::uint32_t> value) {
  const int slot = RegisterIndex(register_address);
  if (slot >= 0) read_faults_[slot] = value;
}

void TargetMemory::SetJtiptr(std::uint32_t value) {
  registers_[kSlotJtiptr] = value;
}

void TargetMemory::FillFlashWithPattern() {
  std::vector<std::uint8_t>& cells = chip_->Array();
  for (std::uint32_t i = 0; i < cells.size(); ++i) cells[i] = FlashPatternByte(i);
}

void TargetMemory::EraseFlash() {
  std::vector<std::uint8_t>& cells = chip_->Array();
  std::fill(cells.begin(), cells.end(), kFlashErased);
}

void TargetMemory::SetFlashImage(const std::vector<std::uint8_t>& image) {
  // Erasing first leaves the cells beyond a short image erased; an image longer than the chip is
  // cut off.
  EraseFlash();
  std::vector<std::uint8_t>& cells = chip_->Array();
  const std::size_t n = std::min(image.size(), cells.size());
  std::copy_n(image.begin(), n, cells.begin());
}

void TargetMemory::PowerCycle() {
  std::fill(ram_.begin(), ram_.end(), 0);
  registers_ = {};
  registers_[kSlotCpuCheck] = kCpuCheckValue;
  registers_[kSlotJtiptr] = kJtiptrNoTrap;
  chip_->PowerOn();
}

void TargetMemory::Save(StateWriter& out) const {
  out.U32(flash_base_);
  out.Bool(seen_twice_);
  const std::string_view name = chip_->Name();
  out.U32(static_cast<std::uint32_t>(name.size()));
  for (const char c : name) out.U8(static_cast<std::uint8_t>(c));
  chip_->Save(out);
  out.Bytes(ram_);
  for (const std::uint32_t word : registers_) out.U32(word);
}

void TargetMemory::Load(StateReader& in) {
  const std::uint32_t base = in.U32();
  const bool seen_twice = in.Bool();
  if (!in.Failed() && (base != flash_base_ || seen_twice != seen_twice_))
    in.Fail("it holds a board with another flash layout");
  // The model by name: a state of another chip would give its cells another meaning.
  constexpr std::uint32_t kLongestName = 64;
  // The length is bounded before the loop, so a damaged state cannot make it build a huge name.
  const std::uint32_t length = in.U32();
  if (!in.Failed() && length > kLongestName) in.Fail("its flash chip has no name");
  std::string saved;
  for (std::uint32_t i = 0; i < length && !in.Failed(); ++i) saved += static_cast<char>(in.U8());
  if (!in.Failed() && saved != chip_->Name())
    in.Fail("it holds a board with another flash chip (" + saved + ")");
  // Layout and chip name must match before the chip reads its own part, whose meaning depends on
  // the model.
  if (in.Failed()) return;
  chip_->Load(in);
  // RAM and registers are read into locals and stored only once both are complete, so a state that
  // ends early leaves these two unchanged. The required size keeps ram_ at the length the address
  // checks rely on.
  std::vector<std::uint8_t> ram = in.Bytes(ram_.size());
  std::array<std::uint32_t, kRegisterCount> registers{};
  for (std::uint32_t& word : registers) word = in.U32();
  if (in.Failed()) return;
  ram_ = std::move(ram);
  registers_ = registers;
}

}  // namespace sim
