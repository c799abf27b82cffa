// The board's CPU against the ST20 C2/C4 instruction-set manual: the encodings it publishes,
// each instruction group's effect on the stack and memory, the strict stops, and random
// images that must never crash it.
#include "sim/st20_cpu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sim_test {
namespace {

using sim::CpuStop;
using Bytes = std::vector<std::uint8_t>;

// A little RAM and nothing else: every other address is one where nothing answers.
constexpr std::uint32_t kRamBase = 0x80000000;
constexpr std::uint32_t kRamSize = 0x1000;
// Code in the middle, so that the manual's backward jumps land in RAM too.
constexpr std::uint32_t kCode = kRamBase + 0x400;
constexpr std::uint32_t kData = kRamBase + 0x800;
constexpr std::uint32_t kWorkspace = kRamBase + 0xC00;
constexpr std::uint32_t kMostNeg = 0x80000000;
constexpr std::uint32_t kMostPos = 0x7FFFFFFF;
constexpr std::uint32_t kUndefinedAfterPop = 0xDEADBEEF;

class RamBus : public sim::St20Bus {
 public:
  RamBus() : ram_(kRamSize, 0) {}

  bool Fetch(std::uint32_t address, std::uint8_t& value) override { return Read8(address, value); }
  bool Read8(std::uint32_t address, std::uint8_t& value) override {
    if (!Inside(address, 1)) return false;
    value = ram_[address - kRamBase];
    return true;
  }
  bool Read16(std::uint32_t address, std::uint16_t& value) override {
    if (address % 2 != 0) ADD_FAILURE() << "a 16-bit read reached the bus at " << address;
    if (!Inside(address, 2)) return false;
    value = static_cast<std::uint16_t>(Get(address, 2));
    return true;
  }
  bool Read32(std::uint32_t address, std::uint32_t& value) override {
    if (address % 4 != 0) ADD_FAILURE() << "a word read reached the bus at " << address;
    if (!Inside(address, 4)) return false;
    if (address == stall_address_ && cpu_ != nullptr) {
      budget_seen_.push_back(cpu_->BudgetUsed());
      cpu_->Stall(stall_);
    }
    value = Get(address, 4);
    return true;
  }
  bool Write8(std::uint32_t address, std::uint8_t value) override {
    if (!Inside(address, 1)) return false;
    ram_[address - kRamBase] = value;
    return true;
  }
  bool Write16(std::uint32_t address, std::uint16_t value) override {
    if (address % 2 != 0) ADD_FAILURE() << "a 16-bit write reached the bus at " << address;
    if (!Inside(address, 2)) return false;
    Set(address, 2, value);
    return true;
  }
  bool Write32(std::uint32_t address, std::uint32_t value) override {
    if (address % 4 != 0) ADD_FAILURE() << "a word write reached the bus at " << address;
    if (!Inside(address, 4)) return false;
    Set(address, 4, value);
    return true;
  }

  std::uint32_t Word(std::uint32_t address) const { return Get(address, 4); }
  void SetWord(std::uint32_t address, std::uint32_t value) { Set(address, 4, value); }
  std::uint8_t Byte(std::uint32_t address) const { return ram_[address - kRamBase]; }
  void Put(std::uint32_t address, const Bytes& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) ram_[address - kRamBase + i] = bytes[i];
  }
  std::vector<std::uint8_t>& Ram() { return ram_; }

  // Word reads at `address` hold the bus `instructions` instruction times more.
  void StallReadsAt(sim::St20Cpu& cpu, std::uint32_t address, std::uint64_t instructions) {
    cpu_ = &cpu;
    stall_address_ = address;
    stall_ = instructions;
  }
  const std::vector<std::uint64_t>& BudgetSeen() const { return budget_seen_; }

 private:
  static bool Inside(std::uint32_t address, std::uint32_t size) {
    return address >= kRamBase && address - kRamBase <= kRamSize - size;
  }
  std::uint32_t Get(std::uint32_t address, unsigned size) const {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < size; ++i)
      value |= std::uint32_t{ram_[address - kRamBase + i]} << (8 * i);
    return value;
  }
  void Set(std::uint32_t address, unsigned size, std::uint32_t value) {
    for (unsigned i = 0; i < size; ++i)
      ram_[address - kRamBase + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }

  std::vector<std::uint8_t> ram_;
  sim::St20Cpu* cpu_ = nullptr;
  std::uint32_t stall_address_ = 0;
  std::uint64_t stall_ = 0;
  std::vector<std::uint64_t> budget_seen_;
};

struct Machine {
  RamBus bus;
  sim::St20Cpu cpu{bus};

  // `code` at kCode with the workspace at kWorkspace, for `instructions` instructions.
  std::uint64_t Run(const Bytes& code, std::uint64_t instructions) {
    bus.Put(kCode, code);
    cpu.Start(kCode, kWorkspace);
    return cpu.Run(instructions);
  }
  // ldl 2; ldl 1; ldl 0 first, which leaves Areg = a, Breg = b, Creg = c; then `operation`,
  // one instruction per byte as straight-line code is.
  std::uint64_t RunOn(std::uint32_t a, std::uint32_t b, std::uint32_t c, const Bytes& operation) {
    bus.SetWord(kWorkspace, a);
    bus.SetWord(kWorkspace + 4, b);
    bus.SetWord(kWorkspace + 8, c);
    Bytes code = {0x72, 0x71, 0x70};
    code.insert(code.end(), operation.begin(), operation.end());
    return Run(code, code.size());
  }
};
constexpr std::uint32_t kOperationStart = kCode + 3;  // after RunOn's three loads

template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// The manual's encodings: the byte sequence and what it does to Areg and Iptr.
struct DecodeCase {
  const char* name;
  Bytes code;
  std::uint64_t instructions;  // each prefix is one
  std::int32_t iptr;           // from kCode
  std::optional<std::uint32_t> areg;
};

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesTheManualsEffect) {
  Machine m;
  ASSERT_EQ(m.Run(GetParam().code, GetParam().instructions), GetParam().instructions)
      << m.cpu.StopDetail();
  EXPECT_TRUE(m.cpu.Running());
  EXPECT_EQ(m.cpu.Iptr(), kCode + static_cast<std::uint32_t>(GetParam().iptr));
  if (GetParam().areg) {
    EXPECT_EQ(m.cpu.Areg(), *GetParam().areg);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ManualEncodings, Decode,
    testing::Values(
        DecodeCase{"Ldc17IsPfix1Ldc1", {0x21, 0x41}, 2, 2, 17},
        DecodeCase{"Ldc987", {0x29, 0x28, 0x47}, 3, 3, 0x987},
        DecodeCase{"LdcMinus31IsNfix1Ldc1", {0x61, 0x41}, 2, 2, 0xFFFFFFE1},
        DecodeCase{"OnePrefixReaches255", {0x2F, 0x4F}, 2, 2, 255},
        DecodeCase{"OnePrefixReachesMinus256", {0x6F, 0x40}, 2, 2, 0xFFFFFF00},
        DecodeCase{"PrefixesOfZeroKeepTheValue", {0x20, 0x20, 0x43}, 3, 3, 3},
        DecodeCase{"NfixInvertsAllBitsThenShifts", {0x60, 0x60, 0x40}, 3, 3, 0xF0},
        DecodeCase{"AddIsF5", {0x42, 0x43, 0xF5}, 3, 3, 5},
        DecodeCase{"AndIsPfix4Opr6", {0x4C, 0x4A, 0x24, 0xF6}, 4, 4, 8},
        DecodeCase{"NopIsNfix3Opr0", {0x47, 0x63, 0xF0}, 3, 3, 7},
        DecodeCase{"JumpsFromTheNextInstruction", {0x05}, 1, 6, std::nullopt},
        DecodeCase{"PrefixedJump", {0x22, 0x00}, 2, 2 + 0x20, std::nullopt},
        DecodeCase{"CjJumpsWhenAregIsFalse", {0x40, 0xAF}, 2, 2 + 15, 0},
        DecodeCase{"CjPopsWhenAregIsTrue", {0x47, 0x41, 0xAF}, 3, 3, 7},
        // The manual's interlocked jumps "cj +16; j -257" after ldc 1, in both its codings:
        // the cj falls through and the j lands at the same place, 252 before the cj.
        DecodeCase{
            "InterlockedJumpsLong", {0x41, 0x21, 0xA0, 0x21, 0x60, 0x0F}, 6, 1 - 252, std::nullopt},
        DecodeCase{"InterlockedJumpsShort", {0x41, 0xAF, 0x6F, 0x01}, 4, 1 - 252, std::nullopt},
        DecodeCase{"InterlockedCjTakenShort", {0x40, 0xAF, 0x6F, 0x01}, 2, 1 + 16, 0}),
    CaseName<DecodeCase>);

TEST(CallAndReturn, SaveTheStackBelowTheNewWorkspaceAndComeBack) {
  Machine m;
  // ldc 1; ldc 2; ldc 3; call +1; ldc 9; ret
  const Bytes code = {0x41, 0x42, 0x43, 0x91, 0x49, 0x22, 0xF0};
  ASSERT_EQ(m.Run(code, 4), 4u);
  const std::uint32_t frame = kWorkspace - 16;
  EXPECT_EQ(m.cpu.Wptr(), frame);
  EXPECT_EQ(m.cpu.Iptr(), kCode + 5);
  EXPECT_EQ(m.bus.Word(frame), kCode + 4) << "the return address";
  EXPECT_EQ(m.bus.Word(frame + 4), 3u) << "Areg";
  EXPECT_EQ(m.bus.Word(frame + 8), 2u) << "Breg";
  EXPECT_EQ(m.bus.Word(frame + 12), 1u) << "Creg";
  EXPECT_EQ(m.cpu.Areg(), kCode + 4) << "call leaves the return address in Areg";

  ASSERT_EQ(m.cpu.Run(2), 2u);  // ret: pfix 2, opr 0
  EXPECT_EQ(m.cpu.Iptr(), kCode + 4);
  EXPECT_EQ(m.cpu.Wptr(), kWorkspace);
  ASSERT_EQ(m.cpu.Run(1), 1u);
  EXPECT_EQ(m.cpu.Areg(), 9u);
}

TEST(GeneralCallAndWorkspace, SwapAregWithIptrAndWptr) {
  Machine m;
  // ldc 5; ldpi (Areg = the byte after ldpi + 5, the ldc 9 below); gcall; ...; ldc 9
  const Bytes code = {0x45, 0x21, 0xFB, 0xF6, 0x00, 0x00, 0x00, 0x00, 0x49};
  ASSERT_EQ(m.Run(code, 4), 4u);
  EXPECT_EQ(m.cpu.Iptr(), kCode + 8);
  EXPECT_EQ(m.cpu.Areg(), kCode + 4) << "gcall leaves the return address";

  Machine g;
  g.bus.SetWord(kWorkspace, kData);
  ASSERT_EQ(g.Run({0x70, 0x23, 0xFC}, 3), 3u);  // ldl 0; gajw
  EXPECT_EQ(g.cpu.Wptr(), kData);
  EXPECT_EQ(g.cpu.Areg(), kWorkspace);
}

// j deschedules a real core, which then loses its stack: a program that keeps a value in a
// register across a jump must not work here either.
TEST(Jump, LeavesTheStackUndefined) {
  Machine m;
  ASSERT_EQ(m.Run({0x45, 0x46, 0x47, 0x01, 0x00}, 4), 4u);  // ldc 5; ldc 6; ldc 7; j +1
  EXPECT_NE(m.cpu.Areg(), 7u);
  EXPECT_NE(m.cpu.Breg(), 6u);
  EXPECT_NE(m.cpu.Creg(), 5u);
}

// One operation on Areg = a, Breg = b, Creg = c, and the stack it leaves.
struct StackCase {
  const char* name;
  std::uint32_t a, b, c;
  Bytes operation;
  std::uint32_t areg, breg, creg;
};

class Stack : public testing::TestWithParam<StackCase> {};

TEST_P(Stack, IsAsTheManualDefinesIt) {
  const StackCase& t = GetParam();
  Machine m;
  ASSERT_EQ(m.RunOn(t.a, t.b, t.c, t.operation), 3 + t.operation.size()) << m.cpu.StopDetail();
  EXPECT_EQ(m.cpu.Areg(), t.areg);
  EXPECT_EQ(m.cpu.Breg(), t.breg);
  EXPECT_EQ(m.cpu.Creg(), t.creg);
}

constexpr std::uint32_t kC = 0xC0C0C0C0;  // what Creg holds before a two-operand operation
constexpr std::uint32_t kU = kUndefinedAfterPop;

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Stack,
    testing::Values(
        StackCase{"AddTakesBregPlusAreg", 3, 10, kC, {0xF5}, 13, kC, kU},
        StackCase{"SubTakesBregMinusAreg", 3, 10, kC, {0xFC}, 7, kC, kU},
        StackCase{"DiffWrapsWithoutStopping", 1, kMostNeg, kC, {0xF4}, kMostPos, kC, kU},
        StackCase{"SumWrapsWithoutStopping", 1, kMostPos, kC, {0x25, 0xF2}, kMostNeg, kC, kU},
        StackCase{"SumOfAddressesAcrossTheTop", 0x10, 0xFFFFFFF8, kC, {0x25, 0xF2}, 8, kC, kU},
        StackCase{"ProdWraps", 0x10000, 0x10000, kC, {0xF8}, 0, kC, kU},
        StackCase{"MulIsSigned", 0xFFFFFFFD, 7, kC, {0x25, 0xF3}, 0xFFFFFFEB, kC, kU},
        StackCase{"DivRoundsTowardsZero", 2, 0xFFFFFFF9, kC, {0x22, 0xFC}, 0xFFFFFFFD, kC, kU},
        StackCase{"RemHasTheDividendsSign", 2, 0xFFFFFFF9, kC, {0x21, 0xFF}, 0xFFFFFFFF, kC, kU},
        StackCase{"RemByANegativeDivisor", 0xFFFFFFFE, 7, kC, {0x21, 0xFF}, 1, kC, kU},
        StackCase{"RemOfMostNegByMinusOne", 0xFFFFFFFF, kMostNeg, kC, {0x21, 0xFF}, 0, kC, kU},
        StackCase{"BcntCountsBytes", 3, 0xB, kC, {0x23, 0xF4}, 12, 0xB, kC},
        StackCase{"WcntSplitsWordAndByte", 0x13, 0xB, kC, {0x23, 0xFF}, 4, 3, 0xB},
        StackCase{"WcntOfANegativeOffset", 0xFFFFFFFD, 0xB, kC, {0x23, 0xFF}, 0xFFFFFFFF, 1, 0xB},
        StackCase{"AdcAddsTheOperand", 5, 0xB, kC, {0x60, 0x8F}, 4, 0xB, kC},
        StackCase{"EqcTrue", 5, 0xB, kC, {0xC5}, 1, 0xB, kC},
        StackCase{"EqcFalse", 6, 0xB, kC, {0xC5}, 0, 0xB, kC}),
    CaseName<StackCase>);

INSTANTIATE_TEST_SUITE_P(
    Comparisons, Stack,
    testing::Values(
        StackCase{"GtSignedMostPosOverMostNeg", kMostPos, kMostNeg, kC, {0xF9}, 0, kC, kU},
        StackCase{"GtuUnsignedMostNegOverMostPos", kMostPos, kMostNeg, kC, {0x25, 0xFF}, 1, kC, kU},
        StackCase{"GtMostPosOverMostNeg", kMostNeg, kMostPos, kC, {0xF9}, 1, kC, kU},
        StackCase{"GtuMostPosUnderMostNeg", kMostNeg, kMostPos, kC, {0x25, 0xFF}, 0, kC, kU},
        StackCase{"GtEqualIsFalse", 7, 7, kC, {0xF9}, 0, kC, kU},
        StackCase{"GtuEqualIsFalse", 7, 7, kC, {0x25, 0xFF}, 0, kC, kU},
        StackCase{"Csub0InRange", 4, 3, kC, {0x21, 0xF3}, 3, kC, kU},
        StackCase{"Ccnt1AtTheTop", 4, 4, kC, {0x24, 0xFD}, 4, kC, kU},
        StackCase{"CwordFits8Bits", 0x80, 0xFFFFFF80, kC, {0x25, 0xF6}, 0xFFFFFF80, kC, kU},
        StackCase{
            "CwordEveryWordFits32Bits", kMostNeg, kMostPos, kC, {0x25, 0xF6}, kMostPos, kC, kU}),
    CaseName<StackCase>);

INSTANTIATE_TEST_SUITE_P(
    Bits, Stack,
    testing::Values(
        StackCase{"And", 0xFF00FF00, 0x0FF00FF0, kC, {0x24, 0xF6}, 0x0F000F00, kC, kU},
        StackCase{"Or", 0xFF00FF00, 0x0FF00FF0, kC, {0x24, 0xFB}, 0xFFF0FFF0, kC, kU},
        StackCase{"Xor", 0xFF00FF00, 0x0FF00FF0, kC, {0x23, 0xF3}, 0xF0F0F0F0, kC, kU},
        StackCase{"NotComplements", 0xFF00FF00, 0xB, kC, {0x23, 0xF2}, 0x00FF00FF, 0xB, kC},
        StackCase{"ShlBy31", 31, 1, kC, {0x24, 0xF1}, kMostNeg, kC, kU},
        StackCase{"ShlBy32IsZero", 32, 1, kC, {0x24, 0xF1}, 0, kC, kU},
        StackCase{"ShrIsLogical", 31, kMostNeg, kC, {0x24, 0xF0}, 1, kC, kU},
        StackCase{"ShrByMinusOneIsZero", 0xFFFFFFFF, kMostNeg, kC, {0x24, 0xF0}, 0, kC, kU},
        StackCase{"Bitrevword", 0x12345678, 0xB, kC, {0x27, 0xF7}, 0x1E6A2C48, 0xB, kC},
        StackCase{"BitrevnbitsBottomFour", 4, 0xF1, kC, {0x27, 0xF8}, 0x8, kC, kU},
        StackCase{"BitrevnbitsAll32", 32, 1, kC, {0x27, 0xF8}, kMostNeg, kC, kU},
        StackCase{"BitrevnbitsNone", 0, 0xFFFFFFFF, kC, {0x27, 0xF8}, 0, kC, kU},
        StackCase{"XswordNegative", 0x18001, 0xB, kC, {0x2F, 0xF8}, 0xFFFF8001, 0xB, kC},
        StackCase{"XswordPositive", 0xFFFF7FFF, 0xB, kC, {0x2F, 0xF8}, 0x7FFF, 0xB, kC},
        StackCase{"XwordNegativeByte", 0x80, 0xF6, kC, {0x23, 0xFA}, 0xFFFFFFF6, kC, kU},
        StackCase{"XwordPositiveByte", 0x80, 0x76, kC, {0x23, 0xFA}, 0x76, kC, kU},
        StackCase{"XwordWholeWord", kMostNeg, 0x89ABCDEF, kC, {0x23, 0xFA}, 0x89ABCDEF, kC, kU}),
    CaseName<StackCase>);

// crcword and crcbyte: Areg the data, Breg the checksum so far, Creg the generator. Worked by
// hand from the definition's loop (shift left, shift in Areg's bits from bit 31 down, xor the
// generator when the bit shifted out was 1). With checksum 0x80000000, data 0, generator
// 0x04C11DB7 over 8 steps: G, 0x09823B6E, 0x130476DC, 0x2608EDB8, 0x4C11DB70, 0x9823B6E0,
// then 0x30476DC0 ^ G = 0x34867077, then 0x690CE0EE.
constexpr std::uint32_t kCrc32Generator = 0x04C11DB7;

INSTANTIATE_TEST_SUITE_P(Crc, Stack,
                         testing::Values(StackCase{"CrcbyteWorkedByHand",
                                                   0,
                                                   kMostNeg,
                                                   kCrc32Generator,
                                                   {0x27, 0xF5},
                                                   0x690CE0EE,
                                                   kCrc32Generator,
                                                   kU},
                                         StackCase{"CrcbyteTakesAregsTopByte",
                                                   0x01FFFFFF,
                                                   0,
                                                   kCrc32Generator,
                                                   {0x27, 0xF5},
                                                   0x1,
                                                   kCrc32Generator,
                                                   kU},
                                         StackCase{"CrcbyteFirstBitIsBit31",
                                                   kMostNeg,
                                                   0,
                                                   kCrc32Generator,
                                                   {0x27, 0xF5},
                                                   0x80,
                                                   kCrc32Generator,
                                                   kU},
                                         StackCase{"CrcwordShiftsAllOfAreg",
                                                   kMostNeg,
                                                   0,
                                                   kCrc32Generator,
                                                   {0x27, 0xF4},
                                                   kMostNeg,
                                                   kCrc32Generator,
                                                   kU},
                                         // The byte example's eight steps, then 24 more of data 0.
                                         StackCase{"CrcwordWholeWord",
                                                   0,
                                                   kMostNeg,
                                                   kCrc32Generator,
                                                   {0x27, 0xF4},
                                                   0xA6E63D1D,
                                                   kCrc32Generator,
                                                   kU}),
                         CaseName<StackCase>);

INSTANTIATE_TEST_SUITE_P(
    StackAndAddresses, Stack,
    testing::Values(
        StackCase{"RevSwaps", 1, 2, 3, {0xF0}, 2, 1, 3},
        StackCase{"DupCopiesAreg", 1, 2, 3, {0x25, 0xFA}, 1, 1, 2},
        StackCase{"MintPushesMostNeg", 1, 2, 3, {0x24, 0xF2}, kMostNeg, 1, 2},
        StackCase{"LdcPushes", 1, 2, 3, {0x49}, 9, 1, 2},
        StackCase{"LdlpPushesAWorkspaceAddress", 1, 2, 3, {0x12}, kWorkspace + 8, 1, 2},
        StackCase{"LdnlpAddsWords", kData, 2, 3, {0x53}, kData + 12, 2, 3},
        StackCase{"LdpiFromTheNextInstruction", 3, 2, 1, {0x21, 0xFB}, kOperationStart + 5, 2, 1},
        StackCase{"BsubAddsBytes", kMostNeg, 5, kC, {0xF2}, kMostNeg + 5, kC, kU},
        StackCase{"WsubAddsWords", kData, 3, kC, {0xFA}, kData + 12, kC, kU},
        StackCase{"WsubWrapsAtMostNeg", 0x7FFFFFFC, 1, kC, {0xFA}, kMostNeg, kC, kU},
        StackCase{"WsubdbAddsDoubleWords", kData, 3, kC, {0x28, 0xF1}, kData + 24, kC, kU}),
    CaseName<StackCase>);

// Checked arithmetic that the manual flags: the board has no error handling, so the CPU
// stops at the instruction with the stack as it was.
struct OverflowCase {
  const char* name;
  std::uint32_t a, b;
  Bytes operation;
};

class Overflow : public testing::TestWithParam<OverflowCase> {};

TEST_P(Overflow, StopsAtTheInstructionWithTheStackUntouched) {
  const OverflowCase& t = GetParam();
  Machine m;
  EXPECT_EQ(m.RunOn(t.a, t.b, kC, t.operation), 3 + t.operation.size() - 1) << "its prefixes ran";
  EXPECT_EQ(m.cpu.StopReason(), CpuStop::kOverflow);
  EXPECT_EQ(m.cpu.StopAddress(), kOperationStart);
  EXPECT_EQ(m.cpu.Iptr(), kOperationStart);
  EXPECT_EQ(m.cpu.Areg(), t.a);
  EXPECT_EQ(m.cpu.Breg(), t.b);
  EXPECT_EQ(m.cpu.Creg(), kC);
  EXPECT_FALSE(m.cpu.StopDetail().empty());
}

INSTANTIATE_TEST_SUITE_P(
    CheckedArithmetic, Overflow,
    testing::Values(OverflowCase{"AdcPastMostPos", kMostPos, 0, {0x81}},
                    OverflowCase{"AdcBelowMostNeg", kMostNeg, 0, {0x60, 0x8F}},
                    OverflowCase{"AddPastMostPos", 1, kMostPos, {0xF5}},
                    OverflowCase{"AddBelowMostNeg", 0xFFFFFFFF, kMostNeg, {0xF5}},
                    OverflowCase{"SubBelowMostNeg", 1, kMostNeg, {0xFC}},
                    OverflowCase{"SubOfMostNegFromZero", kMostNeg, 0, {0xFC}},
                    OverflowCase{"MulPastTheWord", 0x10000, 0x10000, {0x25, 0xF3}},
                    OverflowCase{"MulMostNegByMinusOne", 0xFFFFFFFF, kMostNeg, {0x25, 0xF3}},
                    OverflowCase{"DivByZero", 0, 7, {0x22, 0xFC}},
                    OverflowCase{"DivMostNegByMinusOne", 0xFFFFFFFF, kMostNeg, {0x22, 0xFC}},
                    OverflowCase{"RemByZero", 0, 7, {0x21, 0xFF}},
                    OverflowCase{"Csub0AtTheLimit", 4, 4, {0x21, 0xF3}},
                    OverflowCase{"Ccnt1OfZero", 4, 0, {0x24, 0xFD}},
                    OverflowCase{"Ccnt1PastTheLimit", 4, 5, {0x24, 0xFD}},
                    OverflowCase{"CwordTooWide", 0x80, 0x80, {0x25, 0xF6}}),
    CaseName<OverflowCase>);

// Byte, 16-bit and word accesses on the word 0x44332211 at kData: little-endian lanes.
struct LaneCase {
  const char* name;
  std::uint32_t a, b;
  Bytes operation;
  std::uint32_t areg;
  std::uint32_t word;  // at kData afterwards
};

class Lanes : public testing::TestWithParam<LaneCase> {};

TEST_P(Lanes, AreLittleEndian) {
  const LaneCase& t = GetParam();
  Machine m;
  m.bus.SetWord(kData, 0x44332211);
  m.bus.SetWord(kData + 4, 0x88776655);
  ASSERT_EQ(m.RunOn(t.a, t.b, kC, t.operation), 3 + t.operation.size()) << m.cpu.StopDetail();
  EXPECT_EQ(m.cpu.Areg(), t.areg);
  EXPECT_EQ(m.bus.Word(kData), t.word);
  EXPECT_EQ(m.bus.Word(kData + 4), 0x88776655u);
}

constexpr std::uint32_t kWord = 0x44332211;

INSTANTIATE_TEST_SUITE_P(
    Memory, Lanes,
    testing::Values(LaneCase{"LbLane0", kData, 0, {0xF1}, 0x11, kWord},
                    LaneCase{"LbLane3", kData + 3, 0, {0xF1}, 0x44, kWord},
                    LaneCase{"LsLow", kData, 0, {0x2C, 0xFA}, 0x2211, kWord},
                    LaneCase{"LsHigh", kData + 2, 0, {0x2C, 0xFA}, 0x4433, kWord},
                    LaneCase{"SbLane2", kData + 2, 0x123456AB, {0x23, 0xFB}, kC, 0x44AB2211},
                    LaneCase{"SsLow", kData, 0x1234ABCD, {0x2C, 0xF8}, kC, 0x4433ABCD},
                    LaneCase{"SsHigh", kData + 2, 0x1234ABCD, {0x2C, 0xF8}, kC, 0xABCD2211},
                    LaneCase{"Ldnl0", kData, 0, {0x30}, kWord, kWord},
                    LaneCase{"Ldnl1", kData, 0, {0x31}, 0x88776655, kWord},
                    LaneCase{"Stnl0", kData, 0xCAFEF00D, {0xE0}, kC, 0xCAFEF00D},
                    LaneCase{"StnlMinus1", kData + 4, 0xCAFEF00D, {0x60, 0xEF}, kC, 0xCAFEF00D}),
    CaseName<LaneCase>);

TEST(LocalWords, StlAndLdlUseTheWorkspace) {
  Machine m;
  // ldc 7; stl 3; ldl 3; ldc 8; stl -1
  ASSERT_EQ(m.Run({0x47, 0xD3, 0x73, 0x48, 0x60, 0xDF}, 6), 6u);
  EXPECT_EQ(m.bus.Word(kWorkspace + 12), 7u);
  EXPECT_EQ(m.bus.Word(kWorkspace - 4), 8u);
  EXPECT_EQ(m.cpu.Areg(), 7u);
}

// A loop of `count` passes over the loop end data at Wptr (index, count), counting its
// passes in workspace word 2, ending at the zero byte after it (j 0: the breakpoint).
struct LoopCase {
  const char* name;
  std::uint32_t count;
  std::uint32_t passes, index_after, count_after;
};

class LoopEnd : public testing::TestWithParam<LoopCase> {};

TEST_P(LoopEnd, CountsDownAndJumpsBack) {
  Machine m;
  m.bus.SetWord(kWorkspace, 0);
  m.bus.SetWord(kWorkspace + 4, GetParam().count);
  // loop: ldl 2; adc 1; stl 2; ldlp 0; ldc 7 (from after lend back to loop); lend
  const Bytes code = {0x72, 0x81, 0xD2, 0x10, 0x47, 0x22, 0xF1};
  m.Run(code, 1000);
  EXPECT_EQ(m.cpu.StopReason(), CpuStop::kBreakpoint);
  EXPECT_EQ(m.cpu.StopAddress(), kCode + code.size());
  EXPECT_EQ(m.bus.Word(kWorkspace + 8), GetParam().passes);
  EXPECT_EQ(m.bus.Word(kWorkspace), GetParam().index_after);
  EXPECT_EQ(m.bus.Word(kWorkspace + 4), GetParam().count_after);
  EXPECT_EQ(m.cpu.Executed(), 7 * GetParam().passes);
}

INSTANTIATE_TEST_SUITE_P(Loops, LoopEnd,
                         testing::Values(LoopCase{"Five", 5, 5, 4, 1}, LoopCase{"One", 1, 1, 0, 1},
                                         LoopCase{"ZeroRunsOnce", 0, 1, 0, 0},
                                         LoopCase{"NegativeRunsOnce", 0xFFFFFFFF, 1, 0,
                                                  0xFFFFFFFF}),
                         CaseName<LoopCase>);

struct MoveCase {
  const char* name;
  std::uint32_t source, destination, count;
  std::uint64_t stall;  // one instruction time per word copied
};

class Move : public testing::TestWithParam<MoveCase> {};

TEST_P(Move, CopiesExactlyCountBytes) {
  const MoveCase& t = GetParam();
  Machine m;
  for (std::uint32_t i = 0; i < 64; ++i) m.bus.Put(kData + i, {static_cast<std::uint8_t>(i + 1)});
  ASSERT_EQ(m.RunOn(t.count, t.destination, t.source, {0x24, 0xFA}), 5u) << m.cpu.StopDetail();
  EXPECT_EQ(m.cpu.StallTaken(), t.stall);
  for (std::uint32_t i = 0; i < 64; ++i) {
    const std::uint32_t at = t.destination - kData;
    const bool copied = i >= at && i < at + t.count;
    EXPECT_EQ(m.bus.Byte(kData + i), copied ? t.source - kData + (i - at) + 1 : i + 1) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Copies, Move,
                         testing::Values(MoveCase{"Words", kData, kData + 32, 8, 2},
                                         MoveCase{"OddBytes", kData + 1, kData + 35, 5, 2},
                                         MoveCase{"Nothing", kData, kData + 32, 0, 0}),
                         CaseName<MoveCase>);

// What stops the CPU: Areg = a, Breg = 5, then `operation` at kOperationStart. The stop
// names the instruction's first byte, or for a fetch the byte that could not be fetched.
struct StopCase {
  const char* name;
  std::uint32_t a;
  Bytes operation;
  CpuStop reason;
  const char* detail;
  std::uint32_t address;
};

class Strict : public testing::TestWithParam<StopCase> {};

TEST_P(Strict, StopsWithTheReasonAndTheAddress) {
  const StopCase& t = GetParam();
  Machine m;
  m.RunOn(t.a, 0x5, kC, t.operation);
  m.cpu.Run(1);  // the fetch after a jump
  EXPECT_EQ(m.cpu.StopReason(), t.reason);
  EXPECT_FALSE(m.cpu.Running());
  EXPECT_EQ(m.cpu.StopDetail(), t.detail);
  EXPECT_EQ(m.cpu.StopAddress(), t.address);
  EXPECT_EQ(m.cpu.Iptr(), t.address);
  EXPECT_EQ(m.cpu.Run(100), 0u) << "a stopped CPU stays stopped";
}

constexpr CpuStop kUnknown = CpuStop::kUnknownInstruction;
constexpr CpuStop kNoAnswer = CpuStop::kNoAnswer;
constexpr CpuStop kMisaligned = CpuStop::kMisaligned;
constexpr CpuStop kFetch = CpuStop::kFetchOutsideRam;
constexpr std::uint32_t kAt = kOperationStart;
constexpr std::uint32_t kRamEnd = kRamBase + kRamSize;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Stops, Strict,
    testing::Values(
        StopCase{"InputMessage", 0, {0xF7}, kUnknown, "opr 0x7", kAt},
        StopCase{"Testerr", 0, {0x22, 0xF9}, kUnknown, "opr 0x29", kAt},
        StopCase{"Taltwt", 0, {0x25, 0xF1}, kUnknown, "opr 0x51", kAt},
        StopCase{"Lddevid", 0, {0x21, 0x27, 0xFC}, kUnknown, "opr 0x17C", kAt},
        StopCase{"Swapqueue", 0, {0x60, 0xF0}, kUnknown, "opr -0x10", kAt},
        StopCase{"Fmul", 0, {0x27, 0xF2}, kUnknown, "opr 0x72", kAt},
        StopCase{"Breakpoint", 0, {0x00}, CpuStop::kBreakpoint, "j 0 (breakpoint)", kAt},
        StopCase{"FetchOutsideRam", 0x10, {0xF6}, kFetch, "fetch at 0x00000010", 0x10},
        StopCase{"FetchPastRamsEnd", kRamEnd, {0xF6}, kFetch, "fetch at 0x80001000", kRamEnd},
        StopCase{"WordWriteToNothing", 0x100, {0xE0}, kNoAnswer, "word write at 0x00000100", kAt},
        StopCase{"WordReadOfNothing", kRamEnd, {0x30}, kNoAnswer, "word read at 0x80001000", kAt},
        StopCase{"ByteWriteToNothing", kMostPos, {0x23, 0xFB}, kNoAnswer,
                 "byte write at 0x7FFFFFFF", kAt},
        StopCase{"SixteenWriteToNothing", 0x2, {0x2C, 0xF8}, kNoAnswer,
                 "16-bit write at 0x00000002", kAt},
        StopCase{"MisalignedLdnl", kData + 2, {0x30}, kMisaligned, "word read at 0x80000802", kAt},
        StopCase{"MisalignedStnl", kData + 1, {0xE1}, kMisaligned, "word write at 0x80000805", kAt},
        StopCase{"MisalignedLs", kData + 1, {0x2C, 0xFA}, kMisaligned,
                 "16-bit read at 0x80000801", kAt},
        StopCase{"MisalignedSs", kData + 3, {0x2C, 0xF8}, kMisaligned,
                 "16-bit write at 0x80000803", kAt},
        StopCase{"MisalignedWorkspace", kData + 2, {0x23, 0xFC}, kMisaligned,
                 "gajw to 0x80000802", kAt},
        // gajw to 0, then call: its frame would lie at the top of the address space.
        StopCase{"CallFrameInNothing", 0, {0x23, 0xFC, 0x90}, kNoAnswer,
                 "word write at 0xFFFFFFF0", kAt + 2}),
    CaseName<StopCase>);
// clang-format on

TEST(Budget, APrefixIsOneInstructionAndARunMayEndAfterIt) {
  Machine m;
  m.bus.Put(kCode, {0x29, 0x28, 0x47});
  m.cpu.Start(kCode, kWorkspace);
  EXPECT_EQ(m.cpu.Run(1), 1u);
  EXPECT_EQ(m.cpu.Iptr(), kCode + 1);
  EXPECT_EQ(m.cpu.Run(1), 1u);
  EXPECT_EQ(m.cpu.Iptr(), kCode + 2);
  EXPECT_EQ(m.cpu.Run(1), 1u);
  EXPECT_EQ(m.cpu.Areg(), 0x987u);
  EXPECT_EQ(m.cpu.Executed(), 3u);
}

TEST(Budget, StallsCountAgainstTheRunAndTheBusSeesTheTimeUsed) {
  Machine m;
  m.bus.StallReadsAt(m.cpu, kData, 7);
  m.bus.SetWord(kWorkspace, kData);
  // ldl 0; ldnl 0 (stalls); ldnl 0 (stalls again); ...
  m.bus.SetWord(kData, kData);
  m.bus.Put(kCode, {0x70, 0x30, 0x30, 0x30, 0x30});
  m.cpu.Start(kCode, kWorkspace);
  EXPECT_EQ(m.cpu.Run(10), 3u) << "the third starts at 2 + 7 < 10 and ends at 3 + 14";
  EXPECT_EQ(m.cpu.StallTaken(), 14u);
  EXPECT_EQ(m.bus.BudgetSeen(), (std::vector<std::uint64_t>{1, 9}));
  EXPECT_EQ(m.cpu.Run(1), 1u);
  EXPECT_EQ(m.cpu.StallTaken(), 7u) << "each Run starts its own count";
  EXPECT_EQ(m.cpu.Executed(), 4u);
}

TEST(Control, HaltAndStepLimitStopAndStartClearsThem) {
  Machine m;
  EXPECT_EQ(m.cpu.StopReason(), CpuStop::kNotStarted);
  EXPECT_EQ(m.cpu.Run(5), 0u) << "never started";
  m.bus.Put(kCode, {0x41, 0x42, 0x43});
  m.cpu.Start(kCode, kWorkspace);
  EXPECT_EQ(m.cpu.Run(1), 1u);
  m.cpu.StopForStepLimit();
  EXPECT_EQ(m.cpu.StopReason(), CpuStop::kStepLimit);
  EXPECT_EQ(m.cpu.StopAddress(), kCode + 1);
  EXPECT_EQ(m.cpu.Run(5), 0u);
  m.cpu.Halt();
  EXPECT_EQ(m.cpu.StopReason(), CpuStop::kNotStarted);
  m.cpu.Start(kCode, kWorkspace);
  EXPECT_TRUE(m.cpu.Running());
  EXPECT_EQ(m.cpu.Areg(), 0u);
  EXPECT_EQ(m.cpu.Run(3), 3u);
  EXPECT_EQ(m.cpu.Executed(), 3u) << "counted from the latest start";
}

TEST(State, ACpuSavedBetweenAPrefixAndItsInstructionGoesOnWhereItWas) {
  Machine first;
  first.bus.SetWord(kWorkspace, 0x11);
  ASSERT_EQ(first.Run({0x70, 0x29, 0x28, 0x47, 0xF5}, 3), 3u);  // ldl 0; ldc #987; add
  sim::StateWriter out;
  first.cpu.Save(out);

  Machine second;
  second.bus.Ram() = first.bus.Ram();
  sim::StateReader in(out.Result());
  second.cpu.Load(in);
  ASSERT_FALSE(in.Failed()) << in.Why();
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(second.cpu.Run(2), 2u);
  EXPECT_EQ(second.cpu.Areg(), 0x998u);
  EXPECT_EQ(second.cpu.Wptr(), kWorkspace);
  EXPECT_EQ(second.cpu.Executed(), 5u);
}

TEST(State, KeepsAStopWithItsReason) {
  Machine first;
  first.Run({0x40, 0x30}, 5);  // ldc 0; ldnl 0
  ASSERT_EQ(first.cpu.StopReason(), CpuStop::kNoAnswer);
  sim::StateWriter out;
  first.cpu.Save(out);
  Machine second;
  sim::StateReader in(out.Result());
  second.cpu.Load(in);
  ASSERT_FALSE(in.Failed()) << in.Why();
  EXPECT_EQ(second.cpu.StopReason(), CpuStop::kNoAnswer);
  EXPECT_EQ(second.cpu.StopDetail(), first.cpu.StopDetail());
  EXPECT_EQ(second.cpu.StopAddress(), kCode + 1);
}

TEST(State, RefusesBytesThatAreNoCpu) {
  Machine m;
  m.Run({0x41}, 1);
  sim::StateWriter out;
  m.cpu.Save(out);

  std::vector<std::uint8_t> cut = out.Result();
  cut.pop_back();
  sim::StateReader short_reader(cut);
  m.cpu.Load(short_reader);
  EXPECT_TRUE(short_reader.Failed());
  EXPECT_FALSE(m.cpu.Running()) << "a CPU loaded from a broken state does not run";

  std::vector<std::uint8_t> bad = out.Result();
  bad[6 * 4 + 1 + 4] = 0x7F;  // the stop reason, after six registers, the prefix flag, start
  sim::StateReader bad_reader(bad);
  m.cpu.Load(bad_reader);
  EXPECT_TRUE(bad_reader.Failed());
}

// Whatever an image does, the CPU ends its run or stops with a reason, and the bus never sees
// a misaligned access (RamBus fails the test if so). Random code stops within a few
// instructions, mostly at a word access to a random address, so each image is started again
// at random places until it has run a budget's worth.
void RunRandomImage(RamBus& bus, std::mt19937& random, int seed) {
  constexpr std::uint64_t kBudget = 3000;
  sim::St20Cpu cpu(bus);
  for (std::uint64_t total = 0; total < kBudget;) {
    cpu.Start(kRamBase + random() % kRamSize, kRamBase + (random() % kRamSize & ~3u));
    const std::uint64_t done = cpu.Run(kBudget - total);
    ASSERT_LE(done, kBudget - total) << "seed " << seed;
    ASSERT_EQ(done, cpu.Executed()) << "seed " << seed;
    if (!cpu.Running()) {
      ASSERT_NE(cpu.StopReason(), CpuStop::kNone) << "seed " << seed;
      ASSERT_FALSE(cpu.StopDetail().empty()) << "seed " << seed;
    }
    total += done + 1;
  }
}

constexpr int kRandomImages = 3000;

TEST(RandomImages, OfBytesNeverCrashTheCpu) {
  for (int seed = 0; seed < kRandomImages; ++seed) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    RamBus bus;
    for (std::uint8_t& byte : bus.Ram()) byte = static_cast<std::uint8_t>(random());
    RunRandomImage(bus, random, seed);
  }
}

// Images of the instructions the CPU knows, small operands and short prefixes: every
// operation in many states of the stack.
TEST(RandomImages, OfKnownInstructionsNeverCrashTheCpu) {
  const std::vector<Bytes> secondaries = {
      {0xF0},       {0xF1},       {0xF2},       {0xF4},       {0xF5},       {0xF6},
      {0xF8},       {0xF9},       {0xFA},       {0xFC},       {0x21, 0xF3}, {0x21, 0xFB},
      {0x21, 0xFF}, {0x22, 0xF0}, {0x22, 0xF1}, {0x22, 0xFC}, {0x23, 0xF2}, {0x23, 0xF3},
      {0x23, 0xF4}, {0x23, 0xFA}, {0x23, 0xFB}, {0x23, 0xFC}, {0x23, 0xFF}, {0x24, 0xF0},
      {0x24, 0xF1}, {0x24, 0xF2}, {0x24, 0xF6}, {0x24, 0xFA}, {0x24, 0xFB}, {0x24, 0xFD},
      {0x25, 0xF2}, {0x25, 0xF3}, {0x25, 0xF6}, {0x25, 0xFA}, {0x25, 0xFF}, {0x27, 0xF4},
      {0x27, 0xF5}, {0x27, 0xF7}, {0x27, 0xF8}, {0x28, 0xF1}, {0x2C, 0xF8}, {0x2C, 0xFA},
      {0x2F, 0xF8}, {0x63, 0xF0}};
  for (int seed = 0; seed < kRandomImages; ++seed) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    RamBus bus;
    std::vector<std::uint8_t>& ram = bus.Ram();
    for (std::size_t at = 0; at < ram.size();) {
      if (random() % 2 == 0) {
        for (std::uint8_t byte : secondaries[random() % secondaries.size()])
          if (at < ram.size()) ram[at++] = byte;
        continue;
      }
      // A primary with a small operand, sometimes after a prefix.
      if (random() % 4 == 0) ram[at++] = static_cast<std::uint8_t>(0x20 | random() % 2);
      if (at < ram.size())
        ram[at++] = static_cast<std::uint8_t>(random() % 16 << 4 | random() % 16);
    }
    RunRandomImage(bus, random, seed);
  }
}

}  // namespace
}  // namespace sim_test
