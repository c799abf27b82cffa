#include "sim/board.h"

#include <fstream>
#include <iterator>
#include <string_view>

namespace sim {

namespace {
// What a state begins with: the name of the format and its version. Version 2: the board's
// time, the flash chip and the CPU.
inline constexpr char kStateMagic[] = "ZELVOK-SIM-BOARD";
constexpr std::uint32_t kStateVersion = 2;
constexpr std::uint8_t kIrMask = (1u << kIrLength) - 1;
constexpr int kIrMsb = kIrLength - 1;
constexpr int kIdcodeMsb = 31;

// The first model of `size` bytes; the first of all when none is.
std::string_view DefaultModel(std::uint32_t size, FlashTimingPreset preset) {
  for (const FlashChipModel& model : FlashChipModels()) {
    if (FlashChip::Make(model.name, preset)->Size() == size) return model.name;
  }
  return FlashChipModels().front().name;
}

std::unique_ptr<FlashChip> MakeChip(const BoardConfig& config) {
  if (std::unique_ptr<FlashChip> chip = FlashChip::Make(config.flash_chip, config.flash_timing))
    return chip;
  const std::uint32_t size =
      config.flash_layout == FlashLayout::k2Mb ? kFlashSize2Mb : kFlashSize1Mb;
  // The models do not change while the program runs: each size is looked up once.
  static const std::string_view default_2mb = DefaultModel(kFlashSize2Mb, config.flash_timing);
  static const std::string_view default_1mb = DefaultModel(kFlashSize1Mb, config.flash_timing);
  return FlashChip::Make(size == kFlashSize2Mb ? default_2mb : default_1mb, config.flash_timing);
}

BoardConfig WithoutImage(BoardConfig config) {
  config.flash_image.clear();
  config.flash_fill = FlashFill::kPattern;
  return config;
}

}  // namespace

Board::Board(const BoardConfig& config)
    : config_(WithoutImage(config)),
      memory_(MakeChip(config), config.flash_layout == FlashLayout::k1MbSeenTwice, clock_),
      cpu_(memory_, violations_, clock_),
      protocol_(memory_, violations_, cpu_),
      link_(protocol_),
      idcode_(config.idcode) {
  switch (config.flash_fill) {
    case FlashFill::kPattern:
      break;  // the memory starts with it
    case FlashFill::kErased:
      memory_.EraseFlash();
      break;
    case FlashFill::kImage:
      memory_.SetFlashImage(config.flash_image);
      break;
  }
}

void Board::WriteData(std::uint8_t value) {
  ++data_writes_;
  clock_.now_ns += kPortAccessNs;
  const std::uint8_t before = lines_;
  lines_ = value;
  // TRST is asynchronous: low holds the TAP in reset whatever TCK does.
  const bool trst_low = !(value & kLineTrst);
  if (trst_low) {
    tdo_ = 0;  // TDO is not driven in reset
    if (state_ != TapState::kTestLogicReset) {
      state_ = TapState::kTestLogicReset;
      SelectInstruction(kIrIdcode);
    }
  }
  if (!((before ^ value) & kLineTck)) return;  // a setup write: the lines settle before the edge
  if (value & kLineTck) {
    ++clocks_;
    if (!trst_low && ((before ^ value) & (kLineTms | kLineTdi)))
      violations_.Record({ViolationKind::kNoSetupTime, std::uint32_t{before} << 8 | value});
    if (!trst_low) RisingEdge(before);
  } else {
    FallingEdge();
  }
}

void Board::RisingEdge(std::uint8_t setup) {
  // TMS and TDI changed in the same write as TCK have had no setup time: the edge still
  // sees the levels the write before left, as a real TAP would.
  const bool tms = (setup & kLineTms) != 0;
  bool tdi = (setup & kLineTdi) != 0;
  // Only where TDI is shifted in can an error on it change anything.
  const bool shifting = state_ == TapState::kShiftDr || state_ == TapState::kShiftIr;
  if (shifting && tdi_errors_.On() && tdi_errors_.Strikes()) tdi = !tdi;
  switch (state_) {
    case TapState::kShiftDr:
      switch (selected_) {
        case DataRegister::kDebugLink:
          link_.ReceiveBit(tdi);
          break;
        case DataRegister::kIdcode:
          dr_ = (dr_ >> 1) | (std::uint32_t{tdi} << kIdcodeMsb);
          break;
        case DataRegister::kBypass:
          dr_ = tdi;
          break;
      }
      break;
    case TapState::kCaptureDr:
      if (selected_ == DataRegister::kIdcode) dr_ = idcode_;
      if (selected_ == DataRegister::kBypass) dr_ = 0;
      if (selected_ == DataRegister::kDebugLink && !tms && link_entry_armed_) {
        // The link comes up confused after the instruction load: stray bytes go first.
        link_.Reenter(stray_per_entry_);
        link_entry_armed_ = false;
      }
      break;
    case TapState::kCaptureIr:
      ir_shift_ = ir_capture_;
      break;
    case TapState::kShiftIr:
      ir_shift_ = static_cast<std::uint8_t>((ir_shift_ >> 1) | (tdi ? 1u << kIrMsb : 0u));
      break;
    case TapState::kSelectIrScan:
      if (tms) SelectInstruction(kIrIdcode);  // on to Test-Logic-Reset
      break;
    default:
      break;
  }
  state_ = NextTapState(state_, tms);
}

void Board::FallingEdge() {
  switch (state_) {
    case TapState::kShiftDr:
      tdo_ = selected_ == DataRegister::kDebugLink ? link_.OutputBit()
                                                   : static_cast<std::uint8_t>(dr_ & 1u);
      break;
    case TapState::kShiftIr:
      tdo_ = ir_shift_ & 1u;
      break;
    case TapState::kUpdateIr:
      // IEEE 1149.1 latches the new instruction on the falling edge in Update-IR.
      SelectInstruction(ir_shift_ & kIrMask);
      tdo_ = 0;
      break;
    default:
      tdo_ = 0;  // not shifting: TDO is not driven and the cable reads it low
      break;
  }
}

void Board::SelectInstruction(std::uint8_t instruction) {
  ir_ = instruction;
  switch (instruction) {
    case kIrIdcode:
      selected_ = DataRegister::kIdcode;
      break;
    case kIrDebugLink:
      selected_ = DataRegister::kDebugLink;
      break;
    default:
      selected_ = DataRegister::kBypass;
      break;
  }
  link_entry_armed_ = selected_ == DataRegister::kDebugLink;
}

void Board::SetTdoFault(TdoFault fault) {
  tdo_keep_ = fault == TdoFault::kNone ? 1 : 0;
  tdo_force_ = fault == TdoFault::kStuckHigh ? 1 : 0;
}

bool Board::LoadFlashImageFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
  if (file.bad()) return false;
  memory_.SetFlashImage(image);
  return true;
}

std::vector<std::uint8_t> Board::SaveState() const {
  StateWriter out;
  for (const char c : std::string_view(kStateMagic)) out.U8(static_cast<std::uint8_t>(c));
  out.U32(kStateVersion);
  out.U64(clock_.now_ns);
  memory_.Save(out);
  cpu_.Save(out);
  return out.Result();
}

bool Board::LoadParts(const std::vector<std::uint8_t>& state, std::string& why) {
  StateReader in(state);
  for (const char c : std::string_view(kStateMagic)) {
    if (in.U8() != static_cast<std::uint8_t>(c)) {
      why = "it is not the state of a simulated board";
      return false;
    }
  }
  if (const std::uint32_t version = in.U32(); !in.Failed() && version != kStateVersion) {
    in.Fail(std::string("it was saved by ") + (version < kStateVersion ? "an older" : "a newer") +
            " simulated board (state version " + std::to_string(version) + "; this one keeps " +
            std::to_string(kStateVersion) + "): delete it to start with a new board");
  }
  const std::uint64_t now = in.U64();
  memory_.Load(in);
  cpu_.Load(in);
  if (!in.Failed() && !in.AtEnd()) in.Fail("it goes on past its end");
  why = in.Why();
  if (in.Failed()) return false;
  clock_.now_ns = now;
  return true;
}

bool Board::LoadState(const std::vector<std::uint8_t>& state, std::string& why) {
  // Into a board of the same layout first: a state that fails half-way changes nothing here.
  Board trial(config_);
  if (!trial.LoadParts(state, why)) return false;
  return LoadParts(state, why);
}

void Board::PowerCycle() {
  memory_.PowerCycle();
  cpu_.Reset();
  protocol_.Reset();
  link_.Reset();
  state_ = TapState::kTestLogicReset;
  SelectInstruction(kIrIdcode);
  ir_shift_ = 0;
  dr_ = 0;
  link_entry_armed_ = false;
  tdo_ = 0;
}

void Board::ClearRecords() {
  protocol_.ClearRecords();
  violations_.Clear();
  cpu_.ClearRecords();
}

bool Board::UseFlashChip(std::string_view name, FlashTimingPreset preset) {
  if (name == memory_.Chip().Name() && preset == config_.flash_timing) return true;
  std::unique_ptr<FlashChip> chip = FlashChip::Make(name, preset);
  if (!chip) return false;
  config_.flash_chip = std::string(name);
  config_.flash_timing = preset;
  memory_.ReplaceChip(std::move(chip), config_.flash_layout == FlashLayout::k1MbSeenTwice);
  return true;
}

void Board::SetStuckFlashCell(std::uint32_t address) {
  std::uint32_t offset = 0;
  if (memory_.PlaceOf(address, offset) == FlashPlace::kChip) memory_.Chip().SetStuckCell(offset);
}

void Board::SetStuckFlashBlock(std::uint32_t address) {
  std::uint32_t offset = 0;
  if (memory_.PlaceOf(address, offset) == FlashPlace::kChip) memory_.Chip().SetStuckBlock(offset);
}

BoardCounters Board::Counters() const {
  BoardCounters c;
  c.data_writes = data_writes_;
  c.status_reads = status_reads_;
  c.clocks = clocks_;
  c.bytes_received = link_.BytesReceived();
  c.bytes_sent = link_.BytesSent();
  c.acks_sent = link_.AcksSent();
  c.tdo_errors = bit_errors_.Errors();
  c.tdi_errors = tdi_errors_.Errors();
  return c;
}

}  // namespace sim
