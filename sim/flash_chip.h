// NOR flash chips as their data sheets describe them, seen from the CPU's bus: read-array
// mode, the command state machines (AMD/JEDEC unlock cycles, where a wrong cycle returns to
// read mode; Intel/Sharp single-cycle commands and status register), autoselect/identifier
// and CFI query modes, programming that only clears bits, block erase, busy times with the
// status bits a real chip shows, reset. Time is the board's, in nanoseconds, passed with
// every access.
//
// Offsets are byte offsets from the chip's base. A x16 chip takes 16-bit cycles (an access of
// 4 bytes is two cycles, the lower address first, as the bus splits it); a x8 chip 8-bit ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/state_codec.h"

namespace sim {

enum class FlashTimingPreset : std::uint8_t {
  kFast,     // microseconds everywhere: for tests
  kTypical,  // the data sheets' typical times: a 2 MB erase takes tens of seconds
};

// One chip model: what --sim-flash NAME chooses.
struct FlashChipModel {
  std::string_view name;         // "amd16-top-2m", ...
  std::string_view description;  // for --help
};
// Every model, the default first (a 2 MB AMD/JEDEC x16 top-boot chip).
const std::vector<FlashChipModel>& FlashChipModels();

class FlashChip {
 public:
  virtual ~FlashChip() = default;

  // A chip of the model named `name` (one of FlashChipModels()), erased; nullptr for an
  // unknown name.
  static std::unique_ptr<FlashChip> Make(std::string_view name, FlashTimingPreset preset);

  virtual std::string_view Name() const = 0;
  virtual std::uint32_t Size() const = 0;  // bytes
  virtual unsigned BusBytes() const = 0;   // 1 (x8) or 2 (x16)

  // A bus read of `bytes` (1, 2 or 4) at `offset` at board time `now_ns`, in whatever mode
  // the chip is in (array, status, ID, query); little-endian across cycles.
  virtual std::uint32_t Read(std::uint32_t offset, unsigned bytes, std::uint64_t now_ns) = 0;
  // A bus write: command cycles and program data. A write narrower than the chip's bus is a
  // cycle whose other lane carries no defined data (recorded by WrongWidthWrites()).
  virtual void Write(std::uint32_t offset, unsigned bytes, std::uint32_t value,
                     std::uint64_t now_ns) = 0;

  // Busy with an embedded program or erase until this time; 0 when not busy. An operation
  // that fails (a bit asked to go from 0 to 1, a stuck cell or block) runs until its time
  // limit and then shows the failure (AMD: DQ5 until a reset; Intel: SR.4/SR.5 until 50).
  virtual std::uint64_t BusyUntil() const = 0;
  // In read-array mode and not busy: reads give the array. The chip notices the end of an
  // operation at its next Read or Write, so until then this stays false (never wrongly true).
  virtual bool InReadArray() const = 0;

  // The cells, for loading an image and for tests (what a read-array read would give).
  virtual std::vector<std::uint8_t>& Array() = 0;
  virtual const std::vector<std::uint8_t>& Array() const = 0;
  // Erase-block boundaries in address order: start offsets, then Size().
  virtual std::vector<std::uint32_t> BlockStarts() const = 0;
  // Back to read-array mode, as power-on does (locks set again where the chip locks at
  // power-up); cells untouched.
  virtual void PowerOn() = 0;

  // Faults: the word (x16) or byte (x8) at `offset` never programs; the block holding
  // `offset` never erases. The chip then reports the failure as its data sheet says.
  virtual void SetStuckCell(std::uint32_t offset) = 0;
  virtual void SetStuckBlock(std::uint32_t offset) = 0;

  virtual std::uint32_t WrongWidthWrites() const = 0;

  // The cells, the mode and the busy state (fault settings are the board's configuration and
  // not saved). Load of a state from another model, or cut short, fails the reader and leaves
  // the chip as it was.
  virtual void Save(StateWriter& out) const = 0;
  virtual void Load(StateReader& in) = 0;
};

}  // namespace sim
