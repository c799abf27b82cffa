/*
 * Plays the chip as a state machine driven by bus cycles: mode_ decides what a read returns, and
 * step_ how far a command sequence has got. WriteCycle advances step_ until a full sequence
 * changes the mode or starts a program or an erase. Those change the cells at once and only set a
 * deadline; until Settle finds it passed, reads give status bits. ReadCycle is given no time, so
 * Settle must have run for the current time before it. Save and Load carry the running state,
 * half-entered commands included.
 */
#include "sim/amd_flash_chip.h"

#include <string>
#include <utility>
#include <vector>

namespace sim {
namespace {

// Command data, on DQ0-DQ7.
constexpr std::uint8_t kFirstUnlockData = 0xAA;
constexpr std::uint8_t kSecondUnlockData = 0x55;
constexpr std::uint8_t kReset = 0xF0;
constexpr std::uint8_t kAutoselect = 0x90;
constexpr std::uint8_t kQuery = 0x98;
constexpr std::uint8_t kProgram = 0xA0;
constexpr std::uint8_t kEraseSetup = 0x80;
constexpr std::uint8_t kBlockErase = 0x30;
constexpr std::uint8_t kChipErase = 0x10;
constexpr std::uint8_t kUnlockBypass = 0x20;
constexpr std::uint8_t kBypassResetConfirm = 0x00;  // after 90: leave unlock bypass
constexpr std::uint8_t kCommandMask = 0xFF;

// Command addresses: word addresses 555, 2AA and 55, which are the byte offsets AAA, 554 and
// AA in x16 mode; in byte mode A-1 is the lowest line and the second unlock is at byte 555.
// Only A0-A10 (and A-1 in byte mode) are decoded in command cycles. A x8-only part
// (Am29LV081B) has no A-1: its byte addresses are 555, 2AA and 55, decoded in A0-A10.
constexpr std::uint32_t kFirstUnlockOffset = 0xAAA;
constexpr std::uint32_t kSecondUnlockOffsetX16 = 0x554;
constexpr std::uint32_t kSecondUnlockOffsetX8 = 0x555;
constexpr std::uint32_t kQueryOffset = 0xAA;
// Twelve address lines count with A-1 and eleven without, hence FFF here and 7FF below. Higher
// bits are ignored: a write at 0x1AAA masks to 0xAAA and passes as the first unlock.
constexpr std::uint32_t kDecodedCommandAddress = 0xFFF;
constexpr std::uint32_t kFirstUnlockOffsetX8Only = 0x555;
constexpr std::uint32_t kSecondUnlockOffsetX8Only = 0x2AA;
constexpr std::uint32_t kQueryOffsetX8Only = 0x55;
constexpr std::uint32_t kDecodedCommandAddressX8Only = 0x7FF;

bool IsX8Only(const FlashPart& part) {
  return part.interface == FlashInterface::kX8;
}

// Autoselect words, at word addresses decoded modulo kCfiQueryWords.
constexpr std::uint32_t kMakerWord = 0;
constexpr std::uint32_t kDeviceWord = 1;  // word 2 is the block's protection: 0, unprotected

// Status bits while an embedded algorithm runs.
constexpr std::uint8_t kDq7DataPolling = 0x80;
constexpr std::uint8_t kDq6Toggle = 0x40;
constexpr std::uint8_t kDq5TimeLimit = 0x20;
constexpr std::uint8_t kDq3EraseStarted = 0x08;  // the sector-erase timer has run out
constexpr std::uint8_t kDq2EraseToggle = 0x04;

}  // namespace

// The command addresses are chosen once, for the part's wiring. Their initialisers read x8_only_,
// so it must stay declared before them in the class.
AmdFlashChip::AmdFlashChip(const FlashPart& part, FlashTimingPreset preset)
    : NorFlashChip(part, preset),
      cfi_(CfiTableOf(part, Timing())),
      x8_only_(IsX8Only(part)),
      first_unlock_(x8_only_ ? kFirstUnlockOffsetX8Only : kFirstUnlockOffset),
      second_unlock_(x8_only_              ? kSecondUnlockOffsetX8Only
                     : part.bus_bytes == 1 ? kSecondUnlockOffsetX8
                                           : kSecondUnlockOffsetX16),
      query_(x8_only_ ? kQueryOffsetX8Only : kQueryOffset),
      decoded_(x8_only_ ? kDecodedCommandAddressX8Only : kDecodedCommandAddress) {}

// Zero means no deadline is pending. A timed-out chip gives zero too: a reset ends that state, not
// time.
std::uint64_t AmdFlashChip::BusyUntil() const {
  return mode_ == Mode::kBusy ? busy_until_ : 0;
}

void AmdFlashChip::PowerOn() {
  step_ = Step::kIdle;
  bypass_ = false;
  busy_until_ = 0;
  Enter(Mode::kReadArray);
}

// Every later change of mode_ goes through here, so that what the base class was told about array
// reads cannot drift from it.
void AmdFlashChip::Enter(Mode mode) {
  mode_ = mode;
  SetReadsArray(mode == Mode::kReadArray);
}

// The deadline itself counts as done: at now_ns == busy_until_ the operation has ended.
void AmdFlashChip::Settle(std::uint64_t now_ns) {
  if (mode_ == Mode::kBusy && now_ns >= busy_until_) {
    Enter(fails_ ? Mode::kTimedOut : Mode::kReadArray);
  }
}

// With A-1 on the bus, offsets 2 and 3 both fall in word 1; on a x8-only part offset 1 is word 1.
// The modulo keeps the result a valid index into cfi_.
std::uint32_t AmdFlashChip::WordAt(std::uint32_t offset) const {
  return (x8_only_ ? offset : offset >> 1) % kCfiQueryWords;
}

// In byte mode the word 0x1234 reads as 0x34 at an even offset and 0x12 at the odd one after it.
std::uint16_t AmdFlashChip::OnBus(std::uint32_t offset, std::uint16_t word) const {
  if (Part().bus_bytes == 2) return word;
  if (x8_only_) return word & 0xFF;
  return (offset & 1) ? word >> 8 : word & 0xFF;
}

std::uint16_t AmdFlashChip::AutoselectWord(std::uint32_t offset) const {
  switch (WordAt(offset)) {
    case kMakerWord:
      return Part().maker;
    case kDeviceWord:
      return Part().device;
    default:
      return 0;
  }
}

// Reading has a side effect: each call flips DQ6, so two reads in a row differ while the chip is
// busy. Starting with both toggles false, an erase read inside its range gives 0x4C, then 0x08.
std::uint8_t AmdFlashChip::Status(std::uint32_t offset) {
  toggle_ = !toggle_;
  std::uint8_t status = toggle_ ? kDq6Toggle : 0;
  if (operation_ == Operation::kProgram) {
    // Data 0x80 reads DQ7 as 0 and data 0x00 reads it as 1, until the array is back and shows the
    // real bit.
    status |= ~programmed_ & kDq7DataPolling;
  } else {
    status |= kDq3EraseStarted;
    if (offset >= erase_begin_ && offset < erase_end_) {
      erase_toggle_ = !erase_toggle_;
      if (erase_toggle_) status |= kDq2EraseToggle;
    }
  }
  if (mode_ == Mode::kTimedOut) status |= kDq5TimeLimit;
  return status;
}

std::uint16_t AmdFlashChip::ReadCycle(std::uint32_t offset) {
  switch (mode_) {
    case Mode::kReadArray:
      return Cell(offset);
    case Mode::kAutoselect:
      return OnBus(offset, AutoselectWord(offset));
    case Mode::kQuery:
      return OnBus(offset, cfi_[WordAt(offset)]);
    case Mode::kBusy:
    case Mode::kTimedOut:
      break;
  }
  return Status(offset);
}

void AmdFlashChip::WrongCycle() {
  step_ = Step::kIdle;
  // A chip past its time limit leaves that state only by a reset.
  if (mode_ != Mode::kTimedOut) Enter(Mode::kReadArray);
}

void AmdFlashChip::Expect(bool right, Step next) {
  if (right) {
    step_ = next;
  } else {
    WrongCycle();
  }
}

void AmdFlashChip::WriteCycle(std::uint32_t offset, std::uint16_t data, std::uint64_t now_ns) {
  // The embedded algorithm does not listen to the bus until it is done.
  if (mode_ == Mode::kBusy) return;
  // This must come before the command decoding: the cycle carries data, so 0xF0 here is a value to
  // program and not a reset.
  if (step_ == Step::kProgramData) {
    step_ = Step::kIdle;
    StartProgram(offset, data, now_ns);
    return;
  }
  // Commands use the low byte alone, so on a 16-bit bus 0x12AA counts as AA.
  const std::uint8_t command = data & kCommandMask;
  if (bypass_) {
    BypassCycle(command);
    return;
  }
  const std::uint32_t address = offset & decoded_;
  // A reset counts at any address and drops a half-entered sequence.
  if (command == kReset) {
    step_ = Step::kIdle;
    Enter(Mode::kReadArray);
    return;
  }
  const bool at_first = address == first_unlock_;
  const bool at_second = address == second_unlock_;
  switch (step_) {
    case Step::kIdle:
      if (at_first && command == kFirstUnlockData) {
        // The mode stays as it is during the unlock, so autoselect words remain readable until the
        // command arrives.
        step_ = Step::kFirstUnlock;
      } else if (address == query_ && command == kQuery && Part().has_cfi &&
                 mode_ != Mode::kTimedOut) {
        Enter(Mode::kQuery);
      } else {
        WrongCycle();
      }
      return;
    case Step::kFirstUnlock:
      Expect(at_second && command == kSecondUnlockData, Step::kSecondUnlock);
      return;
    case Step::kSecondUnlock:
      step_ = Step::kIdle;
      // A timed-out chip lets the unlock cycles through but refuses the command here.
      if (!at_first || mode_ == Mode::kTimedOut) {
        WrongCycle();
      } else if (command == kAutoselect) {
        Enter(Mode::kAutoselect);
      } else if (command == kProgram) {
        step_ = Step::kProgramData;
      } else if (command == kEraseSetup) {
        step_ = Step::kEraseSetup;
      } else if (command == kUnlockBypass) {
        bypass_ = true;
        Enter(Mode::kReadArray);
      } else {
        WrongCycle();
      }
      return;
    case Step::kEraseSetup:
      Expect(at_first && command == kFirstUnlockData, Step::kEraseFirstUnlock);
      return;
    case Step::kEraseFirstUnlock:
      Expect(at_second && command == kSecondUnlockData, Step::kEraseSecondUnlock);
      return;
    case Step::kEraseSecondUnlock:
      step_ = Step::kIdle;
      // The block comes from the full offset, not the masked address, which would lose the upper
      // bits that select it. Chip erase, in contrast, must come at the first unlock address.
      if (command == kBlockErase) {
        const std::size_t block = BlockOf(offset);
        StartErase(block, block + 1, now_ns);
      } else if (at_first && command == kChipErase) {
        StartErase(0, BlockCount(), now_ns);
      } else {
        WrongCycle();
      }
      return;
    case Step::kProgramData:
    case Step::kBypassReset:
      return;
  }
}

void AmdFlashChip::BypassCycle(std::uint8_t command) {
  // Only the bypass program and the bypass reset count here, at any address; a reset after a
  // time-out returns to the bypass.
  if (mode_ == Mode::kTimedOut) {
    if (command == kReset) Enter(Mode::kReadArray);
    return;
  }
  // The cycle after 90 is used up whatever it holds: 90 then A0 cancels the exit, stays in the
  // bypass and starts no program.
  if (step_ == Step::kBypassReset) {
    step_ = Step::kIdle;
    if (command == kBypassResetConfirm) {
      bypass_ = false;
      Enter(Mode::kReadArray);
    }
  } else if (command == kProgram) {
    step_ = Step::kProgramData;
  } else if (command == kAutoselect) {
    step_ = Step::kBypassReset;
  }
}

// bypass_ is left alone, so after a bypass program the next A0 is accepted without an unlock.
void AmdFlashChip::StartProgram(std::uint32_t offset, std::uint16_t data, std::uint64_t now_ns) {
  operation_ = Operation::kProgram;
  programmed_ = data;
  // A bit asked to go from 0 to 1, or a cell that will not take, never verifies: the chip
  // keeps trying until its time limit.
  fails_ = !ProgramCell(offset, data);
  busy_until_ = now_ns + (fails_ ? Timing().program_limit_ns : Timing().program_ns);
  Enter(Mode::kBusy);
}

// Erases blocks from first_block up to but not including end_block. A block that fails does not
// stop the others, but it makes the whole operation run to its time limit.
void AmdFlashChip::StartErase(std::size_t first_block, std::size_t end_block,
                              std::uint64_t now_ns) {
  operation_ = Operation::kErase;
  erase_begin_ = BlockStart(first_block);
  // The last block has no successor whose start could mark its end, so the chip's size does.
  erase_end_ = end_block < BlockCount() ? BlockStart(end_block) : Size();
  fails_ = false;
  for (std::size_t block = first_block; block < end_block; ++block) {
    if (!EraseBlock(block)) fails_ = true;
  }
  const std::uint32_t bytes = erase_end_ - erase_begin_;
  busy_until_ = now_ns + (fails_ ? Timing().EraseLimitNs(bytes) : Timing().EraseNs(bytes));
  Enter(Mode::kBusy);
}

// The order and widths here are the saved format: Load must read the same fields in the same
// order. The command addresses and cfi_ are left out, as the constructor derives them from the
// part.
void AmdFlashChip::Save(StateWriter& out) const {
  SaveCells(out);
  out.U8(static_cast<std::uint8_t>(mode_));
  out.U8(static_cast<std::uint8_t>(step_));
  out.U8(static_cast<std::uint8_t>(operation_));
  out.Bool(fails_);
  SaveTime(out, busy_until_);
  out.U32(programmed_);
  out.U32(erase_begin_);
  out.U32(erase_end_);
  out.Bool(toggle_);
  out.Bool(erase_toggle_);
  out.Bool(bypass_);
}

// Everything is read into locals and checked before the first member is set, so a state that is
// refused leaves the chip as it was.
void AmdFlashChip::Load(StateReader& in) {
  std::vector<std::uint8_t> cells = LoadCells(in);
  const std::uint8_t mode = in.U8();
  const std::uint8_t step = in.U8();
  const std::uint8_t operation = in.U8();
  const bool fails = in.Bool();
  const std::uint64_t busy_until = LoadTime(in);
  const std::uint32_t programmed = in.U32();
  const std::uint32_t erase_begin = in.U32();
  const std::uint32_t erase_end = in.U32();
  const bool toggle = in.Bool();
  const bool erase_toggle = in.Bool();
  const bool bypass = in.Bool();
  if (in.Failed()) return;
  // The bounds name the last enumerator of each enum; one added after it must be named here
  // instead, or states using it are refused. erase_end may equal Size(), being exclusive.
  if (mode > static_cast<std::uint8_t>(Mode::kTimedOut) ||
      step > static_cast<std::uint8_t>(Step::kBypassReset) ||
      operation > static_cast<std::uint8_t>(Operation::kErase) || programmed > 0xFFFF ||
      erase_begin > erase_end || erase_end > Size()) {
    in.Fail("the state of flash chip " + std::string(Name()) + " does not fit it");
    return;
  }
  TakeCells(std::move(cells));
  step_ = static_cast<Step>(step);
  operation_ = static_cast<Operation>(operation);
  fails_ = fails;
  busy_until_ = busy_until;
  programmed_ = static_cast<std::uint16_t>(programmed);
  erase_begin_ = erase_begin;
  erase_end_ = erase_end;
  toggle_ = toggle;
  erase_toggle_ = erase_toggle;
  bypass_ = bypass;
  // Enter, not a plain assignment, so that the base class also learns whether the loaded mode
  // reads the array.
  Enter(static_cast<Mode>(mode));
}

}  // namespace sim
