#include "sim/st20_cpu.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "sim/st20_opcodes.h"

namespace sim {
namespace {

using st20::Function;
using st20::Operation;

constexpr std::uint32_t kBytesPerWord = 4;
constexpr std::uint32_t kBitsPerWord = 32;
constexpr std::uint32_t kByteSelectMask = 0x3;
constexpr std::uint32_t kMostNeg = 0x80000000;
constexpr std::uint32_t kTrue = 1;
constexpr std::uint32_t kFalse = 0;
// call saves Iptr, Areg, Breg and Creg in the four words below the old workspace.
constexpr std::uint32_t kCallFrameWords = 4;
// lend's loop end data structure: the index, then the count.
constexpr std::uint32_t kLoopIndexWord = 0;
constexpr std::uint32_t kLoopCountWord = 1;
// crcbyte takes its byte from the most significant end of Areg.
constexpr std::uint32_t kCrcByteBits = 8;

// What a register the manual calls undefined holds here: a value no program computes by
// accident, so that code relying on it (a value kept across j, which deschedules a real
// core and loses the stack) goes wrong visibly in the simulator too.
constexpr std::uint32_t kUndefined = 0xDEADBEEF;

// A stop detail is longest for an overflow naming two words.
constexpr std::size_t kDetailChars = 64;

// "x @ n": n words past x, modulo the word length like all address arithmetic.
constexpr std::uint32_t WordsPast(std::uint32_t base, std::uint32_t words) {
  return base + words * kBytesPerWord;
}

constexpr std::int32_t Signed(std::uint32_t value) {
  return static_cast<std::int32_t>(value);
}

constexpr std::uint32_t ReverseBits(std::uint32_t value) {
  std::uint32_t reversed = 0;
  for (std::uint32_t i = 0; i < kBitsPerWord; ++i) {
    reversed = (reversed << 1) | (value & 1);
    value >>= 1;
  }
  return reversed;
}

// The manual's CRC step, `bits` times: shift the checksum left, shifting in Areg's bits from
// the top down, and exclusive-or the generator in when the bit shifted out was a 1.
constexpr std::uint32_t Crc(std::uint32_t data, std::uint32_t checksum, std::uint32_t generator,
                            std::uint32_t bits) {
  for (std::uint32_t i = 1; i <= bits; ++i) {
    const std::uint32_t out = checksum >> (kBitsPerWord - 1);
    const std::uint32_t in = (data >> (kBitsPerWord - i)) & 1;
    checksum = ((checksum << 1) + in) ^ (out != 0 ? generator : 0);
  }
  return checksum;
}

std::string Hex(const char* format, std::uint32_t a, std::uint32_t b = 0) {
  char text[kDetailChars];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(a), static_cast<unsigned>(b));
  return text;
}

std::string OperationName(std::uint32_t operation) {
  if (Signed(operation) < 0) return Hex("opr -0x%X", 0u - operation);
  return Hex("opr 0x%X", operation);
}

}  // namespace

void St20Cpu::Start(std::uint32_t iptr, std::uint32_t wptr) {
  iptr_ = iptr;
  wptr_ = wptr;
  areg_ = breg_ = creg_ = 0;
  oreg_ = 0;
  in_prefix_ = false;
  instruction_start_ = iptr;
  stop_ = CpuStop::kNone;
  stop_address_ = 0;
  stop_detail_.clear();
  executed_ = 0;
}

void St20Cpu::Halt() {
  if (stop_ == CpuStop::kNotStarted) return;
  stop_ = CpuStop::kNotStarted;
  stop_address_ = iptr_;
  stop_detail_ = "halted";
}

void St20Cpu::StopForStepLimit() {
  if (!Running()) return;
  stop_ = CpuStop::kStepLimit;
  stop_address_ = iptr_;
  stop_detail_ = "step limit";
}

std::uint64_t St20Cpu::Run(std::uint64_t max_instructions) {
  stall_ = 0;
  run_done_ = 0;
  while (stop_ == CpuStop::kNone && run_done_ + stall_ < max_instructions) {
    Step();
    if (stop_ != CpuStop::kNone) break;
    ++run_done_;
  }
  executed_ += run_done_;
  stall_taken_ = stall_;
  return run_done_;
}

void St20Cpu::Stop(CpuStop reason, std::string detail) {
  stop_ = reason;
  stop_address_ = iptr_;
  stop_detail_ = std::move(detail);
}

void St20Cpu::StopAtInstruction(CpuStop reason, std::string detail) {
  // Back to the instruction's first byte, so that Iptr names the instruction that failed.
  iptr_ = instruction_start_;
  oreg_ = 0;
  in_prefix_ = false;
  Stop(reason, std::move(detail));
}

void St20Cpu::Step() {
  std::uint8_t byte = 0;
  if (!bus_.Fetch(iptr_, byte)) {
    Stop(CpuStop::kFetchOutsideRam, Hex("fetch at 0x%08X", iptr_));
    return;
  }
  if (!in_prefix_) instruction_start_ = iptr_;
  ++iptr_;  // Iptr names the next byte before the instruction executes
  const auto function = static_cast<Function>(byte >> st20::kFunctionShift);
  oreg_ |= byte & st20::kDataMask;
  switch (function) {
    case Function::kPfix:
      oreg_ <<= st20::kFunctionShift;
      in_prefix_ = true;
      return;
    case Function::kNfix:
      oreg_ = ~oreg_ << st20::kFunctionShift;
      in_prefix_ = true;
      return;
    default:
      break;
  }
  const std::uint32_t operand = oreg_;
  oreg_ = 0;
  in_prefix_ = false;
  if (function == Function::kOpr)
    Secondary(operand);
  else
    Primary(static_cast<std::uint8_t>(function), operand);
}

void St20Cpu::Push(std::uint32_t value) {
  creg_ = breg_;
  breg_ = areg_;
  areg_ = value;
}

// The stack after an operation that takes two values and leaves one in Areg.
void St20Cpu::Pop() {
  breg_ = creg_;
  creg_ = kUndefined;
}

bool St20Cpu::CheckedResult(const char* name, std::uint32_t left, std::uint32_t right,
                            std::int64_t exact, std::uint32_t& result) {
  if (exact < INT32_MIN || exact > INT32_MAX) {
    char text[kDetailChars];
    std::snprintf(text, sizeof text, "%s overflows (0x%08X, 0x%08X)", name,
                  static_cast<unsigned>(left), static_cast<unsigned>(right));
    StopAtInstruction(CpuStop::kOverflow, text);
    return false;
  }
  result = static_cast<std::uint32_t>(exact);
  return true;
}

bool St20Cpu::ReadWord(std::uint32_t address, std::uint32_t& value) {
  if ((address & kByteSelectMask) != 0) {
    StopAtInstruction(CpuStop::kMisaligned, Hex("word read at 0x%08X", address));
    return false;
  }
  if (!bus_.Read32(address, value)) {
    StopAtInstruction(CpuStop::kNoAnswer, Hex("word read at 0x%08X", address));
    return false;
  }
  return true;
}

bool St20Cpu::WriteWord(std::uint32_t address, std::uint32_t value) {
  if ((address & kByteSelectMask) != 0) {
    StopAtInstruction(CpuStop::kMisaligned, Hex("word write at 0x%08X", address));
    return false;
  }
  if (!bus_.Write32(address, value)) {
    StopAtInstruction(CpuStop::kNoAnswer, Hex("word write at 0x%08X", address));
    return false;
  }
  return true;
}

bool St20Cpu::ReadByte(std::uint32_t address, std::uint8_t& value) {
  if (bus_.Read8(address, value)) return true;
  StopAtInstruction(CpuStop::kNoAnswer, Hex("byte read at 0x%08X", address));
  return false;
}

bool St20Cpu::WriteByte(std::uint32_t address, std::uint8_t value) {
  if (bus_.Write8(address, value)) return true;
  StopAtInstruction(CpuStop::kNoAnswer, Hex("byte write at 0x%08X", address));
  return false;
}

bool St20Cpu::ReadSixteen(std::uint32_t address, std::uint16_t& value) {
  if ((address & 1) != 0) {
    StopAtInstruction(CpuStop::kMisaligned, Hex("16-bit read at 0x%08X", address));
    return false;
  }
  if (!bus_.Read16(address, value)) {
    StopAtInstruction(CpuStop::kNoAnswer, Hex("16-bit read at 0x%08X", address));
    return false;
  }
  return true;
}

bool St20Cpu::WriteSixteen(std::uint32_t address, std::uint16_t value) {
  if ((address & 1) != 0) {
    StopAtInstruction(CpuStop::kMisaligned, Hex("16-bit write at 0x%08X", address));
    return false;
  }
  if (!bus_.Write16(address, value)) {
    StopAtInstruction(CpuStop::kNoAnswer, Hex("16-bit write at 0x%08X", address));
    return false;
  }
  return true;
}

void St20Cpu::Primary(std::uint8_t function, std::uint32_t n) {
  switch (static_cast<Function>(function)) {
    case Function::kJ:
      if (n == 0) {
        StopAtInstruction(CpuStop::kBreakpoint, "j 0 (breakpoint)");
        return;
      }
      // One process and no scheduler here: the descheduling point is a plain jump, but the
      // stack is lost as on a real core.
      iptr_ += n;
      areg_ = breg_ = creg_ = kUndefined;
      return;
    case Function::kLdlp:
      Push(WordsPast(wptr_, n));
      return;
    case Function::kLdnl: {
      std::uint32_t value = 0;
      if (!ReadWord(WordsPast(areg_, n), value)) return;
      areg_ = value;
      return;
    }
    case Function::kLdc:
      Push(n);
      return;
    case Function::kLdnlp:
      areg_ = WordsPast(areg_, n);
      return;
    case Function::kLdl: {
      std::uint32_t value = 0;
      if (!ReadWord(WordsPast(wptr_, n), value)) return;
      Push(value);
      return;
    }
    case Function::kAdc: {
      std::uint32_t result = 0;
      if (!CheckedResult("adc", areg_, n, std::int64_t{Signed(areg_)} + Signed(n), result)) return;
      areg_ = result;
      return;
    }
    case Function::kCall: {
      const std::uint32_t frame = wptr_ - kCallFrameWords * kBytesPerWord;
      const std::uint32_t saved[kCallFrameWords] = {iptr_, areg_, breg_, creg_};
      for (std::uint32_t i = 0; i < kCallFrameWords; ++i)
        if (!WriteWord(WordsPast(frame, i), saved[i])) return;
      wptr_ = frame;
      areg_ = iptr_;
      breg_ = creg_ = kUndefined;
      iptr_ += n;
      return;
    }
    case Function::kCj:
      if (areg_ == 0) {
        iptr_ += n;
      } else {
        areg_ = breg_;
        Pop();
      }
      return;
    case Function::kAjw:
      wptr_ = WordsPast(wptr_, n);
      return;
    case Function::kEqc:
      areg_ = areg_ == n ? kTrue : kFalse;
      return;
    case Function::kStl:
      if (!WriteWord(WordsPast(wptr_, n), areg_)) return;
      areg_ = breg_;
      Pop();
      return;
    case Function::kStnl:
      if (!WriteWord(WordsPast(areg_, n), breg_)) return;
      areg_ = creg_;
      breg_ = creg_ = kUndefined;
      return;
    case Function::kPfix:
    case Function::kNfix:
    case Function::kOpr:
      return;  // decoded by Step
  }
}

void St20Cpu::Secondary(std::uint32_t operation) {
  const std::uint32_t a = areg_;
  const std::uint32_t b = breg_;
  std::uint32_t result = 0;
  switch (static_cast<Operation>(operation)) {
    case Operation::kRev:
      areg_ = b;
      breg_ = a;
      return;
    case Operation::kDup:
      Push(a);
      return;
    case Operation::kMint:
      Push(kMostNeg);
      return;
    case Operation::kLdpi:
      areg_ = iptr_ + a;
      return;
    case Operation::kNop:
      return;

    case Operation::kLb: {
      std::uint8_t value = 0;
      if (!ReadByte(a, value)) return;
      areg_ = value;
      return;
    }
    case Operation::kSb:
      if (!WriteByte(a, static_cast<std::uint8_t>(b))) return;
      areg_ = creg_;
      breg_ = creg_ = kUndefined;
      return;
    case Operation::kLs: {
      std::uint16_t value = 0;
      if (!ReadSixteen(a, value)) return;
      areg_ = value;
      return;
    }
    case Operation::kSs:
      if (!WriteSixteen(a, static_cast<std::uint16_t>(b))) return;
      areg_ = creg_;
      breg_ = creg_ = kUndefined;
      return;
    case Operation::kMove:
      if (!Move()) return;
      areg_ = breg_ = creg_ = kUndefined;
      return;

    case Operation::kBsub:
    case Operation::kSum:
      areg_ = b + a;
      break;
    case Operation::kWsub:
      areg_ = WordsPast(a, b);
      break;
    case Operation::kWsubdb:
      areg_ = WordsPast(a, 2 * b);
      break;
    case Operation::kDiff:
      areg_ = b - a;
      break;
    case Operation::kProd:
      areg_ = a * b;
      break;
    case Operation::kBcnt:
      areg_ = a * kBytesPerWord;
      return;
    case Operation::kWcnt:
      // (Areg AND WordSelectMask) / BytesPerWord is a signed division of a multiple of four:
      // an arithmetic shift.
      areg_ = static_cast<std::uint32_t>(Signed(a) >> 2);
      breg_ = a & kByteSelectMask;
      creg_ = b;
      return;

    case Operation::kAdd:
      if (!CheckedResult("add", b, a, std::int64_t{Signed(b)} + Signed(a), result)) return;
      areg_ = result;
      break;
    case Operation::kSub:
      if (!CheckedResult("sub", b, a, std::int64_t{Signed(b)} - Signed(a), result)) return;
      areg_ = result;
      break;
    case Operation::kMul:
      if (!CheckedResult("mul", b, a, std::int64_t{Signed(a)} * Signed(b), result)) return;
      areg_ = result;
      break;
    case Operation::kDiv:
      if (a == 0 || (b == kMostNeg && Signed(a) == -1)) {
        StopAtInstruction(CpuStop::kOverflow, Hex("div overflows (0x%08X / 0x%08X)", b, a));
        return;
      }
      areg_ = static_cast<std::uint32_t>(Signed(b) / Signed(a));
      break;
    case Operation::kRem:
      // The definition's "Areg rem Breg" contradicts its own description (the remainder of
      // Breg divided by Areg) and div; the description is taken.
      if (a == 0) {
        StopAtInstruction(CpuStop::kOverflow, Hex("rem by zero (0x%08X rem 0x%08X)", b, a));
        return;
      }
      // MostNeg rem -1 is 0; C++ leaves that one undefined.
      areg_ = Signed(a) == -1 ? 0 : static_cast<std::uint32_t>(Signed(b) % Signed(a));
      break;

    case Operation::kGt:
      areg_ = Signed(b) > Signed(a) ? kTrue : kFalse;
      break;
    case Operation::kGtu:
      areg_ = b > a ? kTrue : kFalse;
      break;
    case Operation::kAnd:
      areg_ = b & a;
      break;
    case Operation::kOr:
      areg_ = b | a;
      break;
    case Operation::kXor:
      areg_ = b ^ a;
      break;
    case Operation::kNot:
      areg_ = ~a;
      return;
    case Operation::kShl:
      // Outside 0..31 the manual's description gives zero.
      areg_ = a < kBitsPerWord ? b << a : 0;
      break;
    case Operation::kShr:
      areg_ = a < kBitsPerWord ? b >> a : 0;
      break;

    case Operation::kCsub0:
      if (b >= a) {
        StopAtInstruction(CpuStop::kOverflow, Hex("csub0 out of range (0x%08X, 0x%08X)", b, a));
        return;
      }
      areg_ = b;
      break;
    case Operation::kCcnt1:
      if (b == 0 || b > a) {
        StopAtInstruction(CpuStop::kOverflow, Hex("ccnt1 out of range (0x%08X, 0x%08X)", b, a));
        return;
      }
      areg_ = b;
      break;
    case Operation::kCword: {
      // Taken literally, the definition flags every Breg when Areg is MostNeg (N = 32), where
      // every word fits; a 64-bit comparison gives that case no error.
      const std::int64_t bound = a == kMostNeg ? std::int64_t{1} << 31 : Signed(a);
      if (Signed(b) < -bound || Signed(b) >= bound) {
        StopAtInstruction(CpuStop::kOverflow, Hex("cword out of range (0x%08X, 0x%08X)", b, a));
        return;
      }
      areg_ = b;
      break;
    }
    case Operation::kXword:
      // Where the manual leaves the result undefined (Areg no power of two, or Breg wider
      // than N bits) this gives Breg itself, or Breg's low N bits sign-extended.
      if (a == 0 || (a & (a - 1)) != 0) {
        areg_ = b;
      } else {
        const std::uint32_t field = b & ((a << 1) - 1);  // a = MostNeg: all 32 bits
        areg_ = (field & a) != 0 ? field - (a << 1) : field;
      }
      break;
    case Operation::kXsword:
      areg_ = static_cast<std::uint32_t>(std::int32_t{static_cast<std::int16_t>(a)});
      return;

    case Operation::kBitrevword:
      areg_ = ReverseBits(a);
      return;
    case Operation::kBitrevnbits:
      // More than 32 bits is undefined in the manual; 0 here, as for 0 bits.
      areg_ = a == 0 || a > kBitsPerWord ? 0 : ReverseBits(b) >> (kBitsPerWord - a);
      break;
    case Operation::kCrcword:
      areg_ = Crc(a, b, creg_, kBitsPerWord);
      break;
    case Operation::kCrcbyte:
      areg_ = Crc(a, b, creg_, kCrcByteBits);
      break;

    case Operation::kGcall:
      areg_ = iptr_;
      iptr_ = a;
      return;
    case Operation::kGajw:
      if ((a & kByteSelectMask) != 0) {
        StopAtInstruction(CpuStop::kMisaligned, Hex("gajw to 0x%08X", a));
        return;
      }
      areg_ = wptr_;
      wptr_ = a;
      return;
    case Operation::kRet: {
      std::uint32_t target = 0;
      if (!ReadWord(wptr_, target)) return;
      iptr_ = target;
      wptr_ = WordsPast(wptr_, kCallFrameWords);
      return;
    }
    case Operation::kLend:
      if (!LoopEnd()) return;
      areg_ = breg_ = creg_ = kUndefined;
      return;

    default:
      StopAtInstruction(CpuStop::kUnknownInstruction, OperationName(operation));
      return;
  }
  // The operations that break out take Areg and Breg and leave one result.
  Pop();
}

bool St20Cpu::Move() {
  // Byte by byte from Creg to Breg, ascending, as the manual defines it; overlap is
  // undefined there and gives whatever ascending order gives.
  // The hardware copies by words: one instruction time for each word begun, charged as the
  // copy goes so that the bus sees the time move.
  const std::uint32_t count = areg_;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i % kBytesPerWord == 0) ++stall_;
    std::uint8_t value = 0;
    if (!ReadByte(creg_ + i, value) || !WriteByte(breg_ + i, value)) return false;
  }
  return true;
}

bool St20Cpu::LoopEnd() {
  // The definition changes the loop end data only while the count is above 1 (signed), so
  // the last pass leaves the count at 1 and the index at its last value.
  const std::uint32_t count_address = WordsPast(breg_, kLoopCountWord);
  const std::uint32_t index_address = WordsPast(breg_, kLoopIndexWord);
  std::uint32_t count = 0;
  if (!ReadWord(count_address, count)) return false;
  if (Signed(count) <= 1) return true;
  std::uint32_t index = 0;
  if (!ReadWord(index_address, index)) return false;
  if (!WriteWord(count_address, count - 1) || !WriteWord(index_address, index + 1)) return false;
  iptr_ -= areg_;
  return true;
}

void St20Cpu::Save(StateWriter& out) const {
  out.U32(iptr_);
  out.U32(wptr_);
  out.U32(areg_);
  out.U32(breg_);
  out.U32(creg_);
  out.U32(oreg_);
  out.Bool(in_prefix_);
  out.U32(instruction_start_);
  out.U8(static_cast<std::uint8_t>(stop_));
  out.U32(stop_address_);
  out.U32(static_cast<std::uint32_t>(stop_detail_.size()));
  for (char c : stop_detail_) out.U8(static_cast<std::uint8_t>(c));
  out.U32(static_cast<std::uint32_t>(executed_));
  out.U32(static_cast<std::uint32_t>(executed_ >> kBitsPerWord));
}

void St20Cpu::Load(StateReader& in) {
  iptr_ = in.U32();
  wptr_ = in.U32();
  areg_ = in.U32();
  breg_ = in.U32();
  creg_ = in.U32();
  oreg_ = in.U32();
  in_prefix_ = in.Bool();
  instruction_start_ = in.U32();
  const std::uint8_t stop = in.U8();
  if (stop > static_cast<std::uint8_t>(CpuStop::kBreakpoint))
    in.Fail("an unknown CPU stop reason " + std::to_string(stop));
  stop_ = in.Failed() ? CpuStop::kNotStarted : static_cast<CpuStop>(stop);
  stop_address_ = in.U32();
  const std::uint32_t detail_size = in.U32();
  if (detail_size > kDetailChars) in.Fail("a CPU stop detail too long to be one");
  stop_detail_.clear();
  for (std::uint32_t i = 0; i < detail_size && !in.Failed(); ++i)
    stop_detail_.push_back(static_cast<char>(in.U8()));
  const std::uint32_t executed_low = in.U32();
  const std::uint32_t executed_high = in.U32();
  executed_ = std::uint64_t{executed_high} << kBitsPerWord | executed_low;
  if (in.Failed()) stop_ = CpuStop::kNotStarted;
}

}  // namespace sim
