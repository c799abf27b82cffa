// How the CPU comes out of a halt into the trap handler, seen from the bus: it watches the
// host's block writes for the halt, the clearing of the trap area, the image load, the two
// start pointers and the start table, and when the table completes it decides whether the
// CPU restarts at the instruction pointer word. What it then runs is whatever was loaded.
//
// The start table is thirteen word writes, in this order: 0x308C <- 0x00010000, then 0x3004
// <- 0x20000000, 0, 0x40000000, 0x48000000, 0x4C000000, 0xCC000000, 0x4C000000, 0x44000000,
// 0x40000000, 0x60000000, 0x40000000, 0. A block write that touches either register and is
// not the next entry sets the progress back, to one entry when it is the first entry.
//
// Preparation counts from the last halt, trap start or power-on, whichever came last: a halt
// throws away what was done before it. The trap starts only when, at that moment:
//   - the CPU was halted (kCpuControlHalt written to 0x3004) since power-on or the last start;
//   - each trap-area word was written with kTrapAreaClear, by a block write covering all its
//     bytes, since then; all but the two pointer words still hold it;
//   - a block write since then reached kTrapLoadAddress or above (something was loaded); the
//     load reaches as far as the blocks from the load address up follow each other without a
//     gap;
//   - the instruction pointer word holds kTrapLoadAddress;
//   - the workspace pointer word fits the load: the board knows only W, how far the load
//     reached above kTrapLoadAddress rounded up to a word (the host pads a last piece to a
//     word), and accepts kTrapLoadAddress + W + kTrapWptrGap, right for an image whose length
//     is a multiple of 4 (kTrapLoadAddress + len - (len AND 3) + kTrapWptrGap), and, when
//     W > 0, the same less one word, right for any other.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/records.h"
#include "sim/state_codec.h"
#include "sim/target_memory.h"

namespace sim {

enum class StartEvent : std::uint8_t {
  kNone,
  kHalted,        // the block halted the CPU: a running trap stops, preparation starts over
  kTableRefused,  // the block completed the start table; Failures() says why no start
  kStarted,       // the block completed the start table and the trap handler starts
};

class TrapStartWatch {
 public:
  explicit TrapStartWatch(const TargetMemory& memory) : memory_(memory) {}

  // A block write has been stored: what it meant for the CPU.
  StartEvent BlockWritten(std::uint32_t address, std::uint32_t count);

  // Halted and not restarted into the trap since.
  bool CpuHalted() const { return halted_; }
  std::uint32_t Starts() const { return starts_; }
  // The unmet conditions of the last completed table, in the order of TrapStartFailure;
  // empty when it started the trap, and before any table completed.
  const std::vector<TrapStartFailure>& Failures() const { return failures_; }
  bool TableSeen() const { return table_seen_; }

  // Power-on: not halted, nothing prepared, no table progress. The count of starts and the
  // last table's verdict stay.
  void Reset();

  // What the preparation for a start is at, with the count of starts and the last verdict.
  void Save(StateWriter& out) const;
  void Load(StateReader& in);

 private:
  void StartOver();  // what a halt, a start or power-on leaves: nothing prepared
  void WatchTrapArea(std::uint32_t address, std::uint32_t count);
  void WatchImageLoad(std::uint32_t address, std::uint32_t count);
  // The progress of the table after this block; true when it completed the table.
  bool WatchTable(std::uint32_t address, std::uint32_t count);
  void Judge();  // fills failures_
  bool WptrFitsImage(std::uint32_t wptr) const;

  const TargetMemory& memory_;

  bool halted_ = false;
  std::bitset<kTrapAreaWords> cleared_;  // written with kTrapAreaClear since then
  std::uint32_t load_reach_ = 0;         // bytes loaded without a gap from the load address up
  std::size_t table_progress_ = 0;       // entries of the start table seen in order

  std::uint32_t starts_ = 0;
  bool table_seen_ = false;
  std::vector<TrapStartFailure> failures_;
};

}  // namespace sim
