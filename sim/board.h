// A simulated satellite-receiver board with an ST20-core CPU, seen from its JTAG connector.
//
// The only way in is the cable: WriteData is the PC writing the parallel port's data
// register (TMS, TCK, TDI, TRST on bits 0..3), ReadStatus the PC reading its status register
// (TDO on bit 4). Behind the cable sit an IEEE 1149.1 TAP with a 5-bit instruction register,
// the CPU's debug link in the data register of instruction 0x10, the debug command decoder,
// the memory map (RAM, control registers, a flash chip) and the CPU, which a connect restarts
// into the program it loaded: the trap handler that programs and erases the flash.
//
// The board keeps time in nanoseconds: every port access takes kPortAccessNs, and a host's
// sleeps pass as Wait. The CPU runs on that time, caught up at the link's memory accesses (see
// BoardCpu); the flash chip's busy times pass with it.
//
// Edges are found by comparing each data byte with the one before. On a rising edge of TCK
// the TAP samples TMS and TDI, shifts and changes state; TMS and TDI need their setup time
// before the edge, so the edge takes them as the byte before it left them, not from the
// byte that raises TCK; such a write is also recorded as a violation, since on a real TAP the
// level taken would be left to the cable's skew. TDO changes only after a falling edge, so the
// host reads the new bit before its next rising edge. TRST low holds Test-Logic-Reset whatever TCK
// does, and TDO reads 0 from the moment it goes low. Test-Logic-Reset selects the IDCODE
// instruction. TRST and TAP resets reset the TAP only: CPU, memory and debug link keep their state.
//
// Instructions: 0x02 IDCODE (32 bits, captured in Capture-DR, LSB first); 0x10 the debug
// link; anything else BYPASS (one bit, captures 0). Capture-IR loads 0b00001.
//
// Single-threaded; nothing logs. The per-edge path allocates only to record: on the edge
// that completes a command (Commands, TrapStartFailures), finds a violation (Violations), or
// lets the CPU read a new command (TrapCommands).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/board_clock.h"
#include "sim/board_cpu.h"
#include "sim/cable_lines.h"
#include "sim/debug_protocol.h"
#include "sim/flash_chip.h"
#include "sim/memory_map.h"
#include "sim/os_link.h"
#include "sim/records.h"
#include "sim/st20_cpu.h"
#include "sim/tap_state.h"
#include "sim/target_memory.h"

namespace sim {

constexpr int kIrLength = 5;
constexpr std::uint8_t kIrCapture = 0b00001;  // IEEE 1149.1: the two low bits must read 01
constexpr std::uint8_t kIrIdcode = 0x02;
constexpr std::uint8_t kIrDebugLink = 0x10;
constexpr std::uint8_t kIrBypass = 0x1F;  // all ones; every unknown instruction acts like it

// Version 1, part number 0x0C01, manufacturer STMicroelectronics (JEDEC 0x20), bit 0 set as
// IEEE 1149.1 requires. CPU field (bits 12..21) 0x001: an STi5512. The part number's upper
// bits are set so that a host that forgets to mask the field misreads the CPU.
constexpr std::uint32_t kDefaultIdcode = 0x10C01041;

// What the cable's TDO line does, whatever the board drives.
enum class TdoFault : std::uint8_t {
  kNone,
  kStuckLow,   // no board, or no power: the status line reads 0
  kStuckHigh,  // a pulled-up line with nothing driving it
};

enum class FlashFill : std::uint8_t {
  kPattern,  // FlashPatternByte(offset)
  kErased,   // all 0xFF
  kImage,    // BoardConfig::flash_image
};

struct BoardConfig {
  std::uint32_t idcode = kDefaultIdcode;
  // Without a chip named, the chip's size: the first of FlashChipModels() of that size. With
  // one, its size decides, and only k1MbSeenTwice (for a 1 MB chip) still means something.
  FlashLayout flash_layout = FlashLayout::k2Mb;
  std::string flash_chip;  // a name of FlashChipModels(); unknown or empty: see flash_layout
  FlashTimingPreset flash_timing = FlashTimingPreset::kFast;
  FlashFill flash_fill = FlashFill::kPattern;
  std::vector<std::uint8_t> flash_image;  // with kImage; see TargetMemory::SetFlashImage
};

struct BoardCounters {
  std::uint64_t data_writes = 0;     // WriteData calls
  std::uint64_t status_reads = 0;    // ReadStatus calls
  std::uint64_t clocks = 0;          // rising edges of TCK, TRST low or not
  std::uint64_t bytes_received = 0;  // data packets the link took in, stop bit included
  std::uint64_t bytes_sent = 0;      // data packets the link put out, less those cut short
  std::uint64_t acks_sent = 0;       // acknowledge packets the link put out
  std::uint64_t tdo_errors = 0;      // status reads whose TDO a bit error inverted
  std::uint64_t tdi_errors = 0;      // shift clocks whose TDI a bit error inverted
};

// A bit-error fault of the cable, on TDO or on TDI: a seeded generator (SplitMix64, defined to
// the bit) and the chance of an error per bit it may strike, `rate` in `scale`.
class BitErrors {
 public:
  static constexpr std::uint64_t kPerMillion = 1000000;
  static constexpr std::uint64_t kPerBillion = 1000000000;

  explicit BitErrors(std::uint64_t scale) : scale_(scale) {}
  void Set(std::uint32_t rate, std::uint64_t seed) {
    rate_ = rate;
    state_ = seed;
  }
  bool On() const { return rate_ != 0; }
  // One draw; true when this bit gets an error.
  bool Strikes() {
    state_ += kGamma;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * kMix1;
    z = (z ^ (z >> 27)) * kMix2;
    z ^= z >> 31;
    const bool strikes = z % scale_ < rate_;
    errors_ += strikes ? 1 : 0;
    return strikes;
  }
  std::uint64_t Errors() const { return errors_; }

 private:
  static constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ULL;  // SplitMix64's constants
  static constexpr std::uint64_t kMix1 = 0xBF58476D1CE4E5B9ULL;
  static constexpr std::uint64_t kMix2 = 0x94D049BB133111EBULL;

  std::uint64_t scale_;
  std::uint32_t rate_ = 0;
  std::uint64_t state_ = 0;
  std::uint64_t errors_ = 0;
};

class Board {
 public:
  explicit Board(const BoardConfig& config = {});
  // The parts refer to each other: a board stays where it was made.
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // --- The cable ---

  // The PC wrote the data register. Bits 4..7 are ignored.
  void WriteData(std::uint8_t value);
  // The PC reads the status register: TDO on kStatusTdo, kStatusFixedBits on the others.
  std::uint8_t ReadStatus() {
    ++status_reads_;
    clock_.now_ns += kPortAccessNs;
    std::uint8_t tdo = static_cast<std::uint8_t>((tdo_ & tdo_keep_) | tdo_force_);
    if (bit_errors_.On() && bit_errors_.Strikes()) tdo ^= 1U;
    return static_cast<std::uint8_t>(kStatusFixedBits | (tdo ? kStatusTdo : 0));
  }

  // --- Settings; change them between host commands ---

  void SetIdcode(std::uint32_t idcode) { idcode_ = idcode; }
  std::uint32_t Idcode() const { return idcode_; }
  void SetReplyBlock(ReplyBlock block) { protocol_.SetReplyBlock(block); }
  // See kEarlyAckDelay (default) and kLateAckDelay.
  void SetAckDelay(int clocks) { link_.SetAckDelay(clocks); }
  // A CPU slow to answer: the reply to a block read starts no sooner than `clocks` link clocks
  // after the request's stop bit. Default 0: as soon as the link may send.
  void SetReplyDelay(std::uint32_t clocks) { link_.SetReplyDelay(clocks); }
  void SetTdoFault(TdoFault fault);
  // TDO bit errors, as a long or unbuffered cable makes them: each status read shows TDO
  // inverted with a chance of `per_million` in a million, drawn from a generator started at
  // `seed`, so a seed gives the same errors on every platform and in every run. The board's
  // own state is untouched; only what the host reads is wrong. 0 per million: off.
  void SetTdoBitErrors(std::uint32_t per_million, std::uint64_t seed) {
    bit_errors_.Set(per_million, seed);
  }
  // TDI bit errors, as the same cable makes them on the way in: each rising edge of TCK in
  // Shift-DR or Shift-IR takes TDI inverted with a chance of `per_billion` in a billion (every
  // shift clock of a whole run counts, the idle ones too, so a useful rate is far below the
  // TDO one), drawn from its own generator started at `seed`. The board then acts on the
  // wrong bit as on any other: a wrong bit in an address, a count or a data byte is stored or
  // answered as received, and acknowledged; one in a packet's framing makes the link see
  // other packets. The host reads nothing of it. 0: off.
  void SetTdiBitErrors(std::uint32_t per_billion, std::uint64_t seed) {
    tdi_errors_.Set(per_billion, seed);
  }
  // Stray data bytes on the link's transmitter after each entry into the debug register
  // (instruction 0x10 loaded, then Shift-DR entered), ahead of anything else it sends. Each
  // waits for the host's acknowledge. An entry sets the count to this value: strays the host
  // did not drain before the entry are gone, not added to. Default 0. Whatever the count, an
  // entry drops a data packet that the host cut short by leaving Shift-DR in its middle.
  void SetStrayBytesPerEntry(std::uint32_t count) { stray_per_entry_ = count; }
  // The k-th data byte the link receives from now on, counted from 0, gets no acknowledge;
  // it is otherwise processed as usual. One byte only.
  void DropAckAt(std::uint64_t k) { link_.DropAckAt(k); }
  // The k-th data byte the link receives from now on, counted as DropAckAt counts, is taken
  // XORed with `mask`, as TDI errors in its data bits would make it, and acknowledged as ever.
  // One byte only.
  void MisreceiveByteAt(std::uint64_t k, std::uint8_t mask) { link_.MisreceiveAt(k, mask); }
  // Stray data bytes on the link's transmitter now, between host commands, ahead of anything
  // else it sends, added to any still queued: what a board that lost track of a command
  // leaves behind. Each waits for the host's acknowledge.
  void QueueStrayBytes(std::uint32_t count) { link_.QueueStrays(count); }
  // The k-th acknowledge packet the link receives from now on, counted from 0, is lost: the
  // byte on the wire stays unacknowledged and the transmitter sends nothing more until the
  // next acknowledge, as after a TDO error that hid the byte's start bit from the host.
  void LoseHostAckAt(std::uint64_t k) { link_.LoseHostAckAt(k); }
  // In the k-th block-read reply from now on, counted from 0, data byte `byte` goes out XORed
  // with `mask`, as TDO errors on those bits would show it to the host; memory keeps the
  // right byte. Several may be set; each applies once.
  void CorruptReplyByte(std::uint64_t k, std::uint32_t byte, std::uint8_t mask) {
    protocol_.CorruptReplyByte(k, byte, mask);
  }
  // Every later block-read reply sends its length byte and only `data_bytes` data bytes,
  // then nothing, until cleared.
  void CutReplyAfter(std::uint32_t data_bytes) { protocol_.CutReplyAfter(data_bytes); }
  void ClearReplyCutOff() { protocol_.ClearReplyCutOff(); }
  // On: at once, from the end of the packet now on the wire, TDO carries nothing but
  // acknowledge packets, 1, 0, 1, 0, ..., until switched off. Commands are still received.
  void SetEndlessAcks(bool on) { link_.SetEndlessAcks(on); }
  // Link reads of the control word (0x3004) give `value`, whatever was written: the halt is
  // never confirmed. The word still takes writes, and a halt still halts. nullopt: off.
  void SetCpuControlReadFault(std::optional<std::uint32_t> value) {
    memory_.SetReadFault(kRegCpuControl, value);
  }
  // What Capture-IR loads into the instruction register, low kIrLength bits (default
  // kIrCapture): anything else is a TAP that breaks IEEE 1149.1, or a cable whose lines are
  // crossed.
  void SetIrCapture(std::uint8_t capture) { ir_capture_ = capture; }
  // Link reads of JTiptr (0x3080) give `value`, trap handler or not. nullopt: off.
  void SetJtiptrReadFault(std::optional<std::uint32_t> value) {
    memory_.SetReadFault(kRegJtiptr, value);
  }
  // A hung trap handler: from the next command the CPU reads from its mailbox on, it executes
  // nothing more until halted or powered off (BoardCpu::SetFreezeOnCommand). Off by default.
  void SetFreezeOnCommand(bool on) { cpu_.SetFreezeOnCommand(on); }
  // The instructions the CPU may execute between two reads of its command word before it is
  // stopped with CpuStop::kStepLimit; default kCommandStepLimit.
  void SetCpuStepLimit(std::uint64_t instructions) { cpu_.SetStepLimit(instructions); }
  // Flash faults, at flash addresses (the chip's base is FlashBase()): the word or byte there
  // never programs; the erase block holding it never erases. The chip reports the failure as
  // its data sheet says. No effect outside the chip.
  void SetStuckFlashCell(std::uint32_t address);
  void SetStuckFlashBlock(std::uint32_t address);

  // Another flash chip: the model `name` of FlashChipModels() with the timing `preset`, in the
  // factory pattern, placed as its size says (the flash layout's seen-twice kept for a 1 MB
  // chip). False, and nothing changed, for a name that is no model's. The same model and
  // preset as now: nothing changes.
  bool UseFlashChip(std::string_view name, FlashTimingPreset preset);

  // Flash content.
  void SetFlashImage(const std::vector<std::uint8_t>& image) { memory_.SetFlashImage(image); }
  // Loads a raw image file as SetFlashImage does. False, flash unchanged, when the file
  // cannot be read.
  bool LoadFlashImageFile(const std::string& path);

  // Power off and on: TAP to Test-Logic-Reset, link and command decoder idle, RAM and
  // registers reset, the flash chip in read-array mode, the CPU out of the trap handler and
  // nothing prepared for one. Flash cells, settings, records, counters, the board's time and
  // the trap start count and verdict stay.
  void PowerCycle();

  // --- A board that stays powered between runs ---

  // Its time, flash chip (cells and mode), RAM and registers, the CPU (where it is, whether it
  // runs, its registers) and what was prepared for a start: what a powered board keeps while
  // nothing is plugged into its JTAG connector. Settings, faults and records are not part of
  // it; the TAP and the link are taken to have been reset by TRST, as every run leaves them.
  std::vector<std::uint8_t> SaveState() const;
  // Takes a state SaveState gave. False with `why` (and the board unchanged) for bytes that
  // are not such a state, one of another version (the reason then says to delete it), or one
  // of a board with another flash layout or chip.
  bool LoadState(const std::vector<std::uint8_t>& state, std::string& why);

  // --- What the board saw ---

  const std::vector<DecodedCommand>& Commands() const { return protocol_.Commands(); }
  // What the host read last: the first word of the latest block-read reply (see
  // DebugProtocol::LastReplyWord).
  std::uint32_t LastReplyWord() const { return protocol_.LastReplyWord(); }
  // The link's and the trap handler's, in the order found.
  const std::vector<Violation>& Violations() const { return violations_.All(); }
  // Commands, violations and trap commands; the CPU keeps running, and the start count and
  // verdict stay.
  void ClearRecords();
  BoardCounters Counters() const;
  TapState State() const { return state_; }
  std::uint8_t Instruction() const { return ir_; }  // the instruction in force
  // Halted through the control word, and not restarted into the trap handler since.
  bool CpuHalted() const { return cpu_.StartWatch().CpuHalted(); }

  // The CPU, seen from the target.
  const St20Cpu& Cpu() const { return cpu_.Cpu(); }
  // Started by the start table and neither halted nor stopped since (a frozen CPU runs).
  bool TrapRunning() const { return cpu_.Cpu().Running(); }
  bool CpuFrozen() const { return cpu_.Frozen(); }
  std::uint32_t TrapStarts() const { return cpu_.StartWatch().Starts(); }  // since construction
  // Why the last completed start table did not start the trap: every unmet condition.
  // Empty when it started, and before any table completed (see StartTableSeen).
  const std::vector<TrapStartFailure>& TrapStartFailures() const {
    return cpu_.StartWatch().Failures();
  }
  bool StartTableSeen() const { return cpu_.StartWatch().TableSeen(); }
  // The mailbox address the last trap start latched; 0 until one.
  std::uint32_t LatchedTrapWptr() const { return cpu_.LatchedWptr(); }
  // The commands the CPU read from its mailbox, with the mailbox fields as they were then.
  const std::vector<TrapCommandRecord>& TrapCommands() const { return cpu_.Commands(); }

  // --- Time ---

  // Nanoseconds since the board was made (kept in its state).
  std::uint64_t NowNs() const { return clock_.now_ns; }
  // Time passes with nothing on the cable: a host's sleep. The CPU catches up at the next
  // memory access of the link, or at CatchUpCpu.
  void Wait(std::uint64_t ns) { clock_.now_ns += ns; }
  void CatchUpCpu() { cpu_.CatchUp(); }

  // --- Memory, straight from the bus, for tests ---

  // The flash as its cells hold it, whatever mode the chip is in.
  std::uint8_t ReadTargetByte(std::uint32_t address) const { return memory_.PeekByte(address); }
  std::uint32_t ReadTargetWord(std::uint32_t address) const { return memory_.ReadWord(address); }
  // RAM and writable registers only; flash and the rest ignore it.
  void WriteTargetByte(std::uint32_t address, std::uint8_t value) {
    memory_.WriteByte(address, value);
  }
  const std::vector<std::uint8_t>& Flash() const { return memory_.Flash(); }
  FlashChip& Chip() { return memory_.Chip(); }
  const FlashChip& Chip() const { return memory_.Chip(); }
  std::uint32_t FlashBase() const { return memory_.FlashBase(); }
  std::uint32_t FlashSize() const { return memory_.FlashSize(); }

 private:
  enum class DataRegister : std::uint8_t { kIdcode, kDebugLink, kBypass };

  bool LoadParts(const std::vector<std::uint8_t>& state, std::string& why);

  // `setup`: the data byte before the one that raised TCK.
  void RisingEdge(std::uint8_t setup);
  void FallingEdge();
  void SelectInstruction(std::uint8_t instruction);

  BoardConfig config_;  // without the image: what a state must have been saved from
  BoardClock clock_;
  TargetMemory memory_;
  ViolationLog violations_;
  BoardCpu cpu_;
  DebugProtocol protocol_;
  OsLink link_;

  std::uint32_t idcode_;
  std::uint8_t ir_capture_ = kIrCapture;
  std::uint32_t stray_per_entry_ = 0;
  std::uint8_t tdo_keep_ = 1;  // TDO fault as masks: (tdo & keep) | force
  std::uint8_t tdo_force_ = 0;
  BitErrors bit_errors_{BitErrors::kPerMillion};  // on TDO
  BitErrors tdi_errors_{BitErrors::kPerBillion};

  std::uint8_t lines_ = 0;  // the data byte last written
  TapState state_ = TapState::kTestLogicReset;
  std::uint8_t ir_ = kIrIdcode;
  std::uint8_t ir_shift_ = 0;
  DataRegister selected_ = DataRegister::kIdcode;
  std::uint32_t dr_ = 0;           // IDCODE or BYPASS shift register
  bool link_entry_armed_ = false;  // 0x10 loaded, Shift-DR not yet entered
  std::uint8_t tdo_ = 0;

  std::uint64_t data_writes_ = 0;
  std::uint64_t status_reads_ = 0;
  std::uint64_t clocks_ = 0;
};

}  // namespace sim
