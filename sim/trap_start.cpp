#include "sim/trap_start.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace sim {

namespace {

struct TableEntry {
  std::uint32_t address;
  std::uint32_t value;
};

// The restart handshake through the start register and the control word, entry by entry.
constexpr TableEntry kStartTable[] = {
    {kRegStartControl, 0x00010000}, {kRegCpuControl, 0x20000000}, {kRegCpuControl, 0x00000000},
    {kRegCpuControl, 0x40000000},   {kRegCpuControl, 0x48000000}, {kRegCpuControl, 0x4C000000},
    {kRegCpuControl, 0xCC000000},   {kRegCpuControl, 0x4C000000}, {kRegCpuControl, 0x44000000},
    {kRegCpuControl, 0x40000000},   {kRegCpuControl, 0x60000000}, {kRegCpuControl, 0x40000000},
    {kRegCpuControl, 0x00000000},
};
constexpr std::size_t kStartTableLength = std::size(kStartTable);

constexpr std::uint64_t kRamEnd = std::uint64_t{kRamBase} + kRamSize;
constexpr std::uint32_t kWordAlignMask = ~(kWordBytes - 1);
constexpr std::uint32_t kWptrWordIndex = (kTrapWptrAddress - kTrapAreaBase) / kWordBytes;
constexpr std::uint32_t kIptrWordIndex = (kTrapIptrAddress - kTrapAreaBase) / kWordBytes;

// Whether [address, address + count) and [first, first + size) share a byte. 64-bit ends:
// a block may run past the top of the address space.
bool Overlaps(std::uint32_t address, std::uint32_t count, std::uint64_t first, std::uint64_t size) {
  const std::uint64_t end = std::uint64_t{address} + count;
  return address < first + size && first < end;
}

std::uint32_t RoundUpToWord(std::uint32_t bytes) {
  return (bytes + kWordBytes - 1) & kWordAlignMask;
}

}  // namespace

StartEvent TrapStartWatch::BlockWritten(std::uint32_t address, std::uint32_t count) {
  if (count == 0) return StartEvent::kNone;
  WatchTrapArea(address, count);
  WatchImageLoad(address, count);
  const bool halt = Overlaps(address, count, kRegCpuControl, kRegisterBytes) &&
                    memory_.RegisterWord(kRegCpuControl) == kCpuControlHalt;
  if (halt) {
    StartOver();
    halted_ = true;
  }
  if (!WatchTable(address, count)) return halt ? StartEvent::kHalted : StartEvent::kNone;
  table_seen_ = true;
  Judge();
  if (!failures_.empty()) return StartEvent::kTableRefused;
  ++starts_;
  StartOver();
  return StartEvent::kStarted;
}

void TrapStartWatch::WatchTrapArea(std::uint32_t address, std::uint32_t count) {
  constexpr std::uint32_t kAreaBytes = kTrapAreaWords * kWordBytes;
  if (!Overlaps(address, count, kTrapAreaBase, kAreaBytes)) return;
  // A word counts as cleared only when one block carried all four of its bytes.
  const std::uint64_t first = std::max<std::uint64_t>(address, kTrapAreaBase);
  const std::uint64_t end =
      std::min<std::uint64_t>(std::uint64_t{address} + count, kTrapAreaBase + kAreaBytes);
  for (std::uint64_t word = RoundUpToWord(static_cast<std::uint32_t>(first));
       word + kWordBytes <= end; word += kWordBytes) {
    const auto at = static_cast<std::uint32_t>(word);
    if (memory_.ReadWord(at) == kTrapAreaClear) cleared_.set((at - kTrapAreaBase) / kWordBytes);
  }
}

void TrapStartWatch::WatchImageLoad(std::uint32_t address, std::uint32_t count) {
  if (!Overlaps(address, count, kTrapLoadAddress, kRamEnd - kTrapLoadAddress)) return;
  // The image goes in block after block from the load address up; a write that leaves a gap
  // above what is loaded is some other use of RAM.
  if (std::uint64_t{address} > std::uint64_t{kTrapLoadAddress} + load_reach_) return;
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{address} + count, kRamEnd);
  load_reach_ = std::max(load_reach_, static_cast<std::uint32_t>(end - kTrapLoadAddress));
}

bool TrapStartWatch::WatchTable(std::uint32_t address, std::uint32_t count) {
  const bool start_register = Overlaps(address, count, kRegStartControl, kRegisterBytes);
  const bool control_word = Overlaps(address, count, kRegCpuControl, kRegisterBytes);
  if (!start_register && !control_word) return false;  // writes elsewhere do not matter
  const bool word_write =
      count == kRegisterBytes && (address == kRegStartControl || address == kRegCpuControl);
  const auto is_entry = [&](std::size_t i) {
    return word_write && kStartTable[i].address == address &&
           kStartTable[i].value == memory_.RegisterWord(address);
  };
  if (is_entry(table_progress_)) {
    ++table_progress_;
  } else {
    table_progress_ = is_entry(0) ? 1 : 0;
  }
  if (table_progress_ < kStartTableLength) return false;
  table_progress_ = 0;
  return true;
}

void TrapStartWatch::Judge() {
  failures_.clear();
  if (!halted_) failures_.push_back(TrapStartFailure::kCpuNotHalted);
  bool area_clear = cleared_.all();
  for (std::uint32_t i = 0; i < kTrapAreaWords && area_clear; ++i) {
    // The two pointer words are set after the clear; every other word must still hold it.
    if (i == kWptrWordIndex || i == kIptrWordIndex) continue;
    area_clear = memory_.ReadWord(kTrapAreaBase + i * kWordBytes) == kTrapAreaClear;
  }
  if (!area_clear) failures_.push_back(TrapStartFailure::kTrapAreaNotCleared);
  if (load_reach_ == 0) failures_.push_back(TrapStartFailure::kNoImageWritten);
  if (memory_.ReadWord(kTrapIptrAddress) != kTrapLoadAddress)
    failures_.push_back(TrapStartFailure::kIptrWrong);
  if (!WptrFitsImage(memory_.ReadWord(kTrapWptrAddress)))
    failures_.push_back(TrapStartFailure::kWptrWrong);
}

bool TrapStartWatch::WptrFitsImage(std::uint32_t wptr) const {
  const std::uint32_t reach = RoundUpToWord(load_reach_);
  const std::uint32_t aligned_image = kTrapLoadAddress + reach + kTrapWptrGap;
  const std::uint32_t unaligned_image = aligned_image - kWordBytes;
  return wptr == aligned_image || (reach > 0 && wptr == unaligned_image);
}

void TrapStartWatch::StartOver() {
  halted_ = false;
  cleared_.reset();
  load_reach_ = 0;
}

void TrapStartWatch::Reset() {
  StartOver();
  table_progress_ = 0;
}

void TrapStartWatch::Save(StateWriter& out) const {
  out.Bool(halted_);
  std::vector<std::uint8_t> cleared(kTrapAreaWords);
  for (std::size_t i = 0; i < cleared.size(); ++i) cleared[i] = cleared_[i] ? 1 : 0;
  out.Bytes(cleared);
  out.U32(load_reach_);
  out.U32(static_cast<std::uint32_t>(table_progress_));
  out.U32(starts_);
  out.Bool(table_seen_);
  out.U32(static_cast<std::uint32_t>(failures_.size()));
  for (const TrapStartFailure failure : failures_) out.U8(static_cast<std::uint8_t>(failure));
}

void TrapStartWatch::Load(StateReader& in) {
  const bool halted = in.Bool();
  const std::vector<std::uint8_t> cleared = in.Bytes(kTrapAreaWords);
  const std::uint32_t load_reach = in.U32();
  const std::uint32_t table_progress = in.U32();
  const std::uint32_t starts = in.U32();
  const bool table_seen = in.Bool();
  const std::uint32_t failure_count = in.U32();
  constexpr auto kLastFailure = static_cast<std::uint32_t>(TrapStartFailure::kWptrWrong);
  if (failure_count > kLastFailure + 1) in.Fail("it lists more start failures than there are");
  std::vector<TrapStartFailure> failures;
  for (std::uint32_t i = 0; i < failure_count && !in.Failed(); ++i) {
    const std::uint8_t failure = in.U8();
    if (failure > kLastFailure) in.Fail("it lists a start failure there is none of");
    failures.push_back(static_cast<TrapStartFailure>(failure));
  }
  if (table_progress > kStartTableLength) in.Fail("its start table is further than the table");
  if (in.Failed()) return;
  halted_ = halted;
  for (std::size_t i = 0; i < cleared.size(); ++i) cleared_[i] = cleared[i] != 0;
  load_reach_ = load_reach;
  table_progress_ = table_progress;
  starts_ = starts;
  table_seen_ = table_seen;
  failures_ = std::move(failures);
}

}  // namespace sim
