#include "sim/trap_handler.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint32_t kMailboxWordsBytes = kMailboxBuffer;  // +0 up to the buffer
constexpr int kBitsPerByte = 8;

// The first address of [address, address + count) inside [first, first + size), if any.
// 64-bit ends: a block may run past the top of the address space.
std::optional<std::uint32_t> FirstInside(std::uint32_t address, std::uint32_t count,
                                         std::uint32_t first, std::uint32_t size) {
  const std::uint64_t end = std::uint64_t{address} + count;
  const std::uint64_t region_end = std::uint64_t{first} + size;
  if (address >= region_end || end <= first) return std::nullopt;
  return std::max(address, first);
}

// The first flash address of the window Base names; every window ends at kRamBase.
std::optional<std::uint32_t> WindowStart(std::uint32_t base) {
  if (base == kTrapWindow1Mb || base == kTrapWindow2Mb) return base;
  return std::nullopt;
}

}  // namespace

void TrapHandler::BlockWritten(std::uint32_t address, std::uint32_t count) {
  switch (start_.BlockWritten(address, count)) {
    case StartEvent::kHalted:
      StopTrap();
      return;
    case StartEvent::kStarted:
      StartTrap();
      return;
    case StartEvent::kTableRefused:
    case StartEvent::kNone:
      break;
  }
  if (!running_ || count == 0) return;
  if (busy_) {
    WatchBusyMailbox(address, count);
    return;
  }
  const std::uint64_t end = std::uint64_t{address} + count;
  if (address > wptr_ || end < std::uint64_t{wptr_} + kWordBytes) return;
  const std::uint32_t command = MailboxWord(kMailboxCommand);
  if (command != 0 && (command & kTrapCommandDone) == 0) TakeCommand(command);
}

void TrapHandler::BlockReadRequested(std::uint32_t address) {
  if (!busy_ || address != wptr_ || !reads_to_done_) return;
  if (++status_reads_ >= *reads_to_done_) Complete();
}

void TrapHandler::StartTrap() {
  running_ = true;
  busy_ = false;
  wptr_ = memory_.ReadWord(kTrapWptrAddress);
  memory_.SetJtiptr(kJtiptrTrapIdle);
}

void TrapHandler::StopTrap() {
  running_ = false;
  busy_ = false;
  memory_.SetJtiptr(kJtiptrNoTrap);
}

void TrapHandler::Reset() {
  StopTrap();
  start_.Reset();
}

void TrapHandler::WatchBusyMailbox(std::uint32_t address, std::uint32_t count) {
  if (const auto at = FirstInside(address, count, wptr_, kMailboxWordsBytes))
    violations_.Record({ViolationKind::kMailboxWrittenWhileBusy, *at});
  if (const auto at = FirstInside(address, count, wptr_ + kMailboxBuffer, kTrapMaxLength))
    violations_.Record({ViolationKind::kBufferWrittenWhileBusy, *at});
}

std::uint32_t TrapHandler::MailboxWord(std::uint32_t offset) const {
  return memory_.ReadWord(wptr_ + offset);
}

void TrapHandler::TakeCommand(std::uint32_t command) {
  const std::uint32_t emi = memory_.RegisterWord(kRegEmiConfig);
  if (emi != kEmiTrapSetting) violations_.Record({ViolationKind::kEmiNotSet, emi});
  if (command != kTrapCommandProgram && command != kTrapCommandErase) {
    violations_.Record({ViolationKind::kUnknownTrapCommand, command});
    return;
  }
  const TrapCommandRecord taken{command, MailboxWord(kMailboxDest), MailboxWord(kMailboxSource),
                                MailboxWord(kMailboxLength), MailboxWord(kMailboxBase)};
  commands_.push_back(taken);
  const std::optional<std::uint32_t> window = WindowStart(taken.base);
  if (!window) violations_.Record({ViolationKind::kBaseNotAWindow, taken.base});
  if (command == kTrapCommandErase) {
    if (window) {
      // A 2 MB window on a 1 MB chip erases the whole chip: the rest is not there.
      const std::uint32_t first = std::max(*window, memory_.FlashBase());
      memory_.EraseFlashRange(first, kRamBase - first);
    }
  } else {
    // Without a window the fields are still checked, against the chip alone.
    const bool usable = ProgramFieldsUsable(taken, window.value_or(memory_.FlashBase()));
    if (usable && window) Program(taken);
  }
  busy_ = true;
  busy_command_ = command;
  reads_to_done_ = completion_read_;
  status_reads_ = 0;
  if (reads_to_done_ == 0u) Complete();
}

bool TrapHandler::ProgramFieldsUsable(const TrapCommandRecord& taken, std::uint32_t window_start) {
  bool usable = true;
  if (taken.source != wptr_ + kMailboxBuffer) {
    violations_.Record({ViolationKind::kSourceNotBuffer, taken.source});
    usable = false;
  }
  if (taken.length == 0 || taken.length > kTrapMaxLength) {
    violations_.Record({ViolationKind::kLengthOutOfRange, taken.length});
    return false;
  }
  // Inside the chip and inside the window: from the later start to kRamBase.
  const std::uint32_t first = std::max(window_start, memory_.FlashBase());
  const std::uint64_t end = std::uint64_t{taken.dest} + taken.length;
  if (taken.dest < first || end > kRamBase) {
    violations_.Record({ViolationKind::kDestOutsideWindow, taken.dest});
    usable = false;
  }
  return usable;
}

void TrapHandler::Program(const TrapCommandRecord& taken) {
  bool not_erased_recorded = false;
  for (std::uint32_t i = 0; i < taken.length; ++i) {
    const std::uint32_t at = taken.dest + i;
    if (!not_erased_recorded && memory_.ReadByte(at) != kFlashErased) {
      violations_.Record({ViolationKind::kProgramNotErased, at});
      not_erased_recorded = true;
    }
    memory_.ProgramFlashByte(at, memory_.ReadByte(taken.source + i));
  }
}

void TrapHandler::Complete() {
  busy_ = false;
  // The trap writes back the command it took, with the done bit.
  const std::uint32_t done = busy_command_ | kTrapCommandDone;
  for (std::uint32_t i = 0; i < kWordBytes; ++i)
    memory_.WriteByte(wptr_ + i, static_cast<std::uint8_t>(done >> (i * kBitsPerByte)));
}

void TrapHandler::Save(StateWriter& out) const {
  out.Bool(running_);
  out.U32(wptr_);
  out.Bool(busy_);
  out.U32(busy_command_);
  out.Bool(reads_to_done_.has_value());
  out.U32(reads_to_done_.value_or(0));
  out.U32(status_reads_);
  start_.Save(out);
}

void TrapHandler::Load(StateReader& in) {
  const bool running = in.Bool();
  const std::uint32_t wptr = in.U32();
  const bool busy = in.Bool();
  const std::uint32_t busy_command = in.U32();
  const bool completes = in.Bool();
  const std::uint32_t reads_to_done = in.U32();
  const std::uint32_t status_reads = in.U32();
  start_.Load(in);
  if (in.Failed()) return;
  running_ = running;
  wptr_ = wptr;
  busy_ = busy;
  busy_command_ = busy_command;
  reads_to_done_ = completes ? std::optional<std::uint32_t>(reads_to_done) : std::nullopt;
  status_reads_ = status_reads;
}

}  // namespace sim
