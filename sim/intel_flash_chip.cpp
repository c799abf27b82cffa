#include "sim/intel_flash_chip.h"

#include <algorithm>
#include <string>
#include <utility>

namespace sim {
namespace {

// Commands, on DQ0-DQ7.
constexpr std::uint8_t kReadArray = 0xFF;
constexpr std::uint8_t kReadIdentifier = 0x90;
constexpr std::uint8_t kReadQuery = 0x98;
constexpr std::uint8_t kReadStatus = 0x70;
constexpr std::uint8_t kClearStatus = 0x50;
constexpr std::uint8_t kProgram = 0x40;
constexpr std::uint8_t kProgramAlternate = 0x10;
constexpr std::uint8_t kEraseSetup = 0x20;
constexpr std::uint8_t kConfirm = 0xD0;  // erase confirm, and unlock after 60
constexpr std::uint8_t kLockSetup = 0x60;
constexpr std::uint8_t kLock = 0x01;
constexpr std::uint8_t kLockDown = 0x2F;
constexpr std::uint8_t kCommandMask = 0xFF;

// Status register.
constexpr std::uint8_t kSr7Ready = 0x80;
constexpr std::uint8_t kSr5EraseError = 0x20;
constexpr std::uint8_t kSr4ProgramError = 0x10;
constexpr std::uint8_t kSr1Locked = 0x02;
// Both error bits: a two-cycle command whose second cycle was not one it takes.
constexpr std::uint8_t kSequenceError = kSr5EraseError | kSr4ProgramError;

// Identifier words, at word addresses decoded modulo kCfiQueryWords.
constexpr std::uint32_t kMakerWord = 0;
constexpr std::uint32_t kDeviceWord = 1;
constexpr std::uint32_t kLockStatusWord = 2;  // at the block's base + 2
// The lock status bits.
constexpr std::uint8_t kLocked = 0x01;
constexpr std::uint8_t kLockedDown = 0x02;

}  // namespace

IntelFlashChip::IntelFlashChip(const FlashPart& part, FlashTimingPreset preset)
    : NorFlashChip(part, preset), cfi_(CfiTableOf(part, Timing())) {
  PowerOn();
}

void IntelFlashChip::PowerOn() {
  locks_.assign(BlockCount(), kLocked);
  pending_ = Pending::kNone;
  errors_ = 0;
  busy_ = false;
  busy_until_ = 0;
  errors_when_done_ = 0;
  Enter(Mode::kReadArray);
}

void IntelFlashChip::Enter(Mode mode) {
  mode_ = mode;
  SetReadsArray(!busy_ && mode == Mode::kReadArray);
}

void IntelFlashChip::Settle(std::uint64_t now_ns) {
  if (busy_ && now_ns >= busy_until_) {
    busy_ = false;
    errors_ |= errors_when_done_;
    Enter(mode_);
  }
}

std::uint16_t IntelFlashChip::IdentifierWord(std::uint32_t offset) const {
  switch ((offset >> 1) % kCfiQueryWords) {
    case kMakerWord:
      return Part().maker;
    case kDeviceWord:
      return Part().device;
    case kLockStatusWord:
      return locks_[BlockOf(offset)];
    default:
      return 0;
  }
}

std::uint16_t IntelFlashChip::ReadCycle(std::uint32_t offset) {
  // The status latches on each read: a busy chip answers every read with it.
  if (busy_) return errors_;
  switch (mode_) {
    case Mode::kReadArray:
      return Cell(offset);
    case Mode::kIdentifier:
      return IdentifierWord(offset);
    case Mode::kQuery:
      return cfi_[(offset >> 1) % kCfiQueryWords];
    case Mode::kReadStatus:
      break;
  }
  return kSr7Ready | errors_;
}

void IntelFlashChip::WriteCycle(std::uint32_t offset, std::uint16_t data, std::uint64_t now_ns) {
  // The write state machine takes no command while it runs (suspend is not modelled).
  if (busy_) return;
  const Pending pending = std::exchange(pending_, Pending::kNone);
  if (pending != Pending::kNone) {
    SecondCycle(pending, offset, data, now_ns);
  } else {
    Command(data & kCommandMask);
  }
}

void IntelFlashChip::Command(std::uint8_t command) {
  switch (command) {
    case kReadArray:
      Enter(Mode::kReadArray);
      return;
    case kReadIdentifier:
      Enter(Mode::kIdentifier);
      return;
    case kReadQuery:
      Enter(Mode::kQuery);
      return;
    case kReadStatus:
      Enter(Mode::kReadStatus);
      return;
    case kClearStatus:
      errors_ = 0;
      return;
    case kProgram:
    case kProgramAlternate:
      pending_ = Pending::kProgram;
      Enter(Mode::kReadStatus);
      return;
    case kEraseSetup:
      pending_ = Pending::kErase;
      Enter(Mode::kReadStatus);
      return;
    case kLockSetup:
      pending_ = Pending::kLock;
      return;
    default:
      return;  // reserved commands, suspend and resume: nothing to do
  }
}

void IntelFlashChip::SecondCycle(Pending pending, std::uint32_t offset, std::uint16_t data,
                                 std::uint64_t now_ns) {
  const std::uint8_t command = data & kCommandMask;
  const std::size_t block = BlockOf(offset);
  switch (pending) {
    case Pending::kProgram:
      if (locks_[block] & kLocked) {
        errors_ |= kSr1Locked | kSr4ProgramError;
      } else if (ProgramCell(offset, data)) {
        StartBusy(now_ns, Timing().program_ns, 0);
      } else {
        StartBusy(now_ns, Timing().program_limit_ns, kSr4ProgramError);
      }
      return;
    case Pending::kErase:
      if (command != kConfirm) {
        errors_ |= kSequenceError;
      } else if (locks_[block] & kLocked) {
        errors_ |= kSr1Locked | kSr5EraseError;
      } else if (EraseBlock(block)) {
        StartBusy(now_ns, Timing().EraseNs(BlockBytes(block)), 0);
      } else {
        StartBusy(now_ns, Timing().EraseLimitNs(BlockBytes(block)), kSr5EraseError);
      }
      return;
    case Pending::kLock:
      // Lock changes are instant: no write state machine, no status.
      if (command == kLock) {
        locks_[block] |= kLocked;
      } else if (command == kLockDown) {
        locks_[block] |= kLocked | kLockedDown;
      } else if (command == kConfirm) {
        if (!(locks_[block] & kLockedDown)) locks_[block] &= ~kLocked;
      } else {
        errors_ |= kSequenceError;
        Enter(Mode::kReadStatus);
        return;
      }
      Enter(Mode::kReadArray);
      return;
    case Pending::kNone:
      return;
  }
}

void IntelFlashChip::StartBusy(std::uint64_t now_ns, std::uint64_t duration_ns,
                               std::uint8_t errors) {
  busy_ = true;
  busy_until_ = now_ns + duration_ns;
  errors_when_done_ = errors;
  Enter(Mode::kReadStatus);
}

void IntelFlashChip::Save(StateWriter& out) const {
  SaveCells(out);
  out.U8(static_cast<std::uint8_t>(mode_));
  out.U8(static_cast<std::uint8_t>(pending_));
  out.U8(errors_);
  out.Bool(busy_);
  SaveTime(out, busy_until_);
  out.U8(errors_when_done_);
  out.Bytes(locks_);
}

void IntelFlashChip::Load(StateReader& in) {
  std::vector<std::uint8_t> cells = LoadCells(in);
  const std::uint8_t mode = in.U8();
  const std::uint8_t pending = in.U8();
  const std::uint8_t errors = in.U8();
  const bool busy = in.Bool();
  const std::uint64_t busy_until = LoadTime(in);
  const std::uint8_t errors_when_done = in.U8();
  std::vector<std::uint8_t> locks = in.Bytes(BlockCount());
  if (in.Failed()) return;
  const auto lock_bits = [](std::uint8_t bits) { return (bits & ~(kLocked | kLockedDown)) != 0; };
  if (mode > static_cast<std::uint8_t>(Mode::kQuery) ||
      pending > static_cast<std::uint8_t>(Pending::kLock) ||
      std::any_of(locks.begin(), locks.end(), lock_bits)) {
    in.Fail("the state of flash chip " + std::string(Name()) + " does not fit it");
    return;
  }
  TakeCells(std::move(cells));
  pending_ = static_cast<Pending>(pending);
  errors_ = errors;
  busy_ = busy;
  busy_until_ = busy_until;
  errors_when_done_ = errors_when_done;
  locks_ = std::move(locks);
  Enter(static_cast<Mode>(mode));
}

}  // namespace sim
