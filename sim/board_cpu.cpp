#include "sim/board_cpu.h"

#include <algorithm>

namespace sim {

namespace {

constexpr int kBitsPerByte = 8;
constexpr std::uint32_t kTopByteShift = 24;
constexpr std::uint64_t kRamEnd = std::uint64_t{kRamBase} + kRamSize;

// A word the host puts into the command word for the CPU to take: the handler's own words all
// have a non-zero top byte, and the host's idle word has bit 0 set.
bool IsCommand(std::uint32_t word) {
  return word != 0 && (word >> kTopByteShift) == 0 && (word & kTrapCommandDone) == 0;
}

bool InRam(std::uint32_t address, unsigned bytes) {
  return address >= kRamBase && std::uint64_t{address} + bytes <= kRamEnd;
}

std::uint32_t LittleEndian(const std::uint8_t* bytes, unsigned count) {
  std::uint32_t value = 0;
  for (unsigned i = count; i-- > 0;) value = value << kBitsPerByte | bytes[i];
  return value;
}

}  // namespace

BoardCpu::BoardCpu(TargetMemory& memory, ViolationLog& violations, const BoardClock& clock)
    : memory_(memory), violations_(violations), clock_(clock), cpu_(*this), start_(memory) {}

// --- The link's side ---

void BoardCpu::BeforeLinkAccess(std::uint32_t address, bool store) {
  // A reply reads a word whole, as the CPU wrote it: the CPU runs on only between words.
  if (!store && (address & (kWordBytes - 1)) != 0) return;
  // An idling program changes nothing in the flash, nor in RAM above its command word.
  const bool above_command_word =
      wptr_ != 0 && address >= std::uint64_t{wptr_} + kWordBytes && InRam(address, 1);
  std::uint32_t offset = 0;
  const bool flash = memory_.PlaceOf(address, offset) != FlashPlace::kNone;
  CatchUp(!flash && !above_command_word);
  // A store into the command word wakes an idling CPU, which then runs from now on.
  if (store && TouchesCommandWord(address, 1)) {
    command_read_seen_ = false;
    if (idle_) {
      idle_ = false;
      cpu_ns_ = clock_.now_ns;
    }
  }
}

void BoardCpu::BlockWritten(std::uint32_t address, std::uint32_t count) {
  switch (start_.BlockWritten(address, count)) {
    case StartEvent::kHalted:
      Halt();
      break;
    case StartEvent::kStarted:
      Start();
      break;
    case StartEvent::kTableRefused:
    case StartEvent::kNone:
      break;
  }
}

void BoardCpu::Start() {
  wptr_ = memory_.ReadWord(kTrapWptrAddress);
  cpu_.Start(memory_.ReadWord(kTrapIptrAddress), wptr_);
  cpu_ns_ = clock_.now_ns;
  frozen_ = false;
  idle_ = false;
  command_read_seen_ = false;
  executed_at_command_read_ = cpu_.Executed();
  stop_recorded_ = false;
  ShowIptr();
}

void BoardCpu::Halt() {
  cpu_.Halt();
  frozen_ = false;
  idle_ = false;
  ShowIptr();
}

void BoardCpu::Reset() {
  Halt();
  start_.Reset();
  wptr_ = 0;
  command_read_seen_ = false;
}

void BoardCpu::ShowIptr() {
  // JTiptr shows where the restarted CPU is, also after a fault stopped it there.
  const bool started = cpu_.StopReason() != CpuStop::kNotStarted;
  memory_.SetJtiptr(started ? cpu_.Iptr() : kJtiptrNoTrap);
}

void BoardCpu::CatchUp(bool observable) {
  const std::uint64_t now = clock_.now_ns;
  if (!cpu_.Running() || frozen_) {
    cpu_ns_ = now;
    return;
  }
  if (now <= cpu_ns_) return;
  const std::uint64_t due = (now - cpu_ns_) / kNsPerInstruction;
  if (due == 0) return;
  std::uint64_t budget = std::min(due, kCatchUpBurst);
  if (idle_) {
    if (!observable) {
      cpu_ns_ = now;
      return;
    }
    budget = std::min(due, kIdleBurst);
  }
  run_start_ns_ = cpu_ns_;
  run_end_ns_ = cpu_ns_ + budget * kNsPerInstruction;
  run_budget_ = budget;
  const std::uint64_t executed = cpu_.Run(budget);
  const std::uint64_t used = executed + cpu_.StallTaken();
  const bool skipped = budget < due;
  if (skipped || !cpu_.Running() || frozen_) {
    cpu_ns_ = now;
  } else {
    cpu_ns_ = std::min(now, run_start_ns_ + used * kNsPerInstruction);
  }
  if (cpu_.Running() && cpu_.Executed() - executed_at_command_read_ > step_limit_)
    cpu_.StopForStepLimit();
  RecordStop();
  ShowIptr();
}

void BoardCpu::RecordStop() {
  if (stop_recorded_ || cpu_.Running() || cpu_.StopReason() == CpuStop::kNotStarted) return;
  stop_recorded_ = true;
  violations_.Record({ViolationKind::kCpuStopped, cpu_.StopAddress()});
}

std::uint64_t BoardCpu::CpuNowNs() const {
  return run_start_ns_ + cpu_.BudgetUsed() * kNsPerInstruction;
}

// --- The CPU's side ---

bool BoardCpu::Fetch(std::uint32_t address, std::uint8_t& value) {
  const std::uint32_t offset = address - kRamBase;
  if (offset >= kRamSize) return false;
  value = memory_.Ram()[offset];
  return true;
}

bool BoardCpu::FlashAnswers(std::uint32_t address, bool write, std::uint32_t& offset) {
  const FlashPlace place = memory_.PlaceOf(address, offset);
  if (place == FlashPlace::kNone || (write && place == FlashPlace::kFloating)) return false;
  // The memory interface decodes the flash's bank only once it is set up.
  if (const std::uint32_t emi = memory_.RegisterWord(kRegEmiConfig); emi != kEmiTrapSetting) {
    violations_.Record({ViolationKind::kEmiNotSet, emi});
    return false;
  }
  return true;
}

std::uint32_t BoardCpu::ReadFlash(std::uint32_t offset, unsigned bytes) {
  FlashChip& chip = memory_.Chip();
  const std::uint64_t at = CpuNowNs();
  const std::uint64_t ready = std::min(chip.BusyUntil(), run_end_ns_);
  if (ready > at) {
    const std::uint64_t stall = (ready - at + kNsPerInstruction - 1) / kNsPerInstruction;
    cpu_.Stall(stall);
  }
  return chip.Read(offset, bytes, CpuNowNs());
}

bool BoardCpu::ReadData(std::uint32_t address, unsigned bytes, std::uint32_t& value) {
  if (InRam(address, bytes)) {
    value = LittleEndian(memory_.Ram() + (address - kRamBase), bytes);
    WatchCommandRead(address, bytes, value);
    return true;
  }
  std::uint32_t offset = 0;
  if (!FlashAnswers(address, false, offset)) return false;
  std::uint32_t place = 0;
  if (memory_.PlaceOf(address, place) == FlashPlace::kFloating) {
    value = bytes == kWordBytes ? ~std::uint32_t{0} : (1u << (bytes * kBitsPerByte)) - 1;
    return true;
  }
  value = ReadFlash(offset, bytes);
  return true;
}

bool BoardCpu::WriteData(std::uint32_t address, unsigned bytes, std::uint32_t value) {
  if (InRam(address, bytes)) {
    std::uint8_t* ram = memory_.Ram() + (address - kRamBase);
    for (unsigned i = 0; i < bytes; ++i)
      ram[i] = static_cast<std::uint8_t>(value >> (i * kBitsPerByte));
    WatchCommandWrite(address, bytes);
    return true;
  }
  std::uint32_t offset = 0;
  if (!FlashAnswers(address, true, offset)) return false;
  memory_.Chip().Write(offset, bytes, value, CpuNowNs());
  return true;
}

bool BoardCpu::Read8(std::uint32_t address, std::uint8_t& value) {
  std::uint32_t word = 0;
  if (!ReadData(address, 1, word)) return false;
  value = static_cast<std::uint8_t>(word);
  return true;
}

bool BoardCpu::Read16(std::uint32_t address, std::uint16_t& value) {
  std::uint32_t word = 0;
  if (!ReadData(address, 2, word)) return false;
  value = static_cast<std::uint16_t>(word);
  return true;
}

bool BoardCpu::Read32(std::uint32_t address, std::uint32_t& value) {
  return ReadData(address, kWordBytes, value);
}

bool BoardCpu::Write8(std::uint32_t address, std::uint8_t value) {
  return WriteData(address, 1, value);
}

bool BoardCpu::Write16(std::uint32_t address, std::uint16_t value) {
  return WriteData(address, 2, value);
}

bool BoardCpu::Write32(std::uint32_t address, std::uint32_t value) {
  return WriteData(address, kWordBytes, value);
}

bool BoardCpu::TouchesCommandWord(std::uint32_t address, unsigned bytes) const {
  return wptr_ != 0 && address < std::uint64_t{wptr_} + kWordBytes &&
         wptr_ < std::uint64_t{address} + bytes;
}

void BoardCpu::WatchCommandRead(std::uint32_t address, unsigned bytes, std::uint32_t value) {
  if (address != wptr_ || bytes != kWordBytes || wptr_ == 0) return;
  executed_at_command_read_ = cpu_.Executed();
  const bool again = command_read_seen_ && command_read_ == value;
  if (again) {
    idle_ = true;  // the same word twice, nobody wrote it between: the CPU loops on it
    return;
  }
  command_read_seen_ = true;
  command_read_ = value;
  if (!IsCommand(value)) return;
  commands_.push_back(
      {value, memory_.ReadWord(wptr_ + kMailboxDest), memory_.ReadWord(wptr_ + kMailboxSource),
       memory_.ReadWord(wptr_ + kMailboxLength), memory_.ReadWord(wptr_ + kMailboxBase)});
  if (freeze_on_command_) {
    frozen_ = true;
    cpu_.Stall(run_budget_);  // ends the run here
  }
}

void BoardCpu::WatchCommandWrite(std::uint32_t address, unsigned bytes) {
  if (!TouchesCommandWord(address, bytes)) return;
  command_read_seen_ = false;
  idle_ = false;
}

// --- State ---

void BoardCpu::Save(StateWriter& out) const {
  cpu_.Save(out);
  out.U64(cpu_ns_);
  out.U32(wptr_);
  out.Bool(frozen_);
  out.Bool(idle_);
  out.Bool(command_read_seen_);
  out.U32(command_read_);
  out.U64(executed_at_command_read_);
  out.Bool(stop_recorded_);
  start_.Save(out);
}

void BoardCpu::Load(StateReader& in) {
  cpu_.Load(in);
  const std::uint64_t cpu_ns = in.U64();
  const std::uint32_t wptr = in.U32();
  const bool frozen = in.Bool();
  const bool idle = in.Bool();
  const bool command_read_seen = in.Bool();
  const std::uint32_t command_read = in.U32();
  const std::uint64_t executed_at_command_read = in.U64();
  const bool stop_recorded = in.Bool();
  start_.Load(in);
  if (in.Failed()) return;
  cpu_ns_ = cpu_ns;
  wptr_ = wptr;
  frozen_ = frozen;
  idle_ = idle;
  command_read_seen_ = command_read_seen;
  command_read_ = command_read;
  executed_at_command_read_ = executed_at_command_read;
  stop_recorded_ = stop_recorded;
}

}  // namespace sim
