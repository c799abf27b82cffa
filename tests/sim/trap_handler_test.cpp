// The running trap handler: program and erase through the mailbox, the done bit at the k-th
// status read, and what a real trap handler could not cope with, recorded on the board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/board.h"
#include "tests/sim/trap_host.h"

namespace sim_test {
namespace {

using sim::FlashLayout;
using sim::ViolationKind;
using Violations = std::vector<sim::Violation>;

constexpr std::uint32_t kPollLimit = 1000;  // the host's status reads per command
const std::vector<std::uint8_t> kData{0x12, 0x34, 0x56, 0x78, 0x9A};  // padded to 8 in the buffer

sim::BoardConfig Config(FlashLayout layout, sim::FlashFill fill) {
  sim::BoardConfig config;
  config.flash_layout = layout;
  config.flash_fill = fill;
  return config;
}

// A board whose trap handler a connect has started, records cleared.
std::unique_ptr<TrapHost> Started(FlashLayout layout = FlashLayout::k2Mb,
                                  sim::FlashFill fill = sim::FlashFill::kErased) {
  auto host = std::make_unique<TrapHost>(Config(layout, fill));
  host->board.ExpectTrapImage(TrapImage(kDefaultImageLength));
  host->Connect();
  EXPECT_TRUE(host->board.TrapRunning());
  host->board.ClearRecords();
  return host;
}

std::uint32_t Offset(const TrapHost& host, std::uint32_t address) {
  return address - host.board.FlashBase();
}

std::ptrdiff_t NotErased(const std::vector<std::uint8_t>& flash) {
  return std::count_if(flash.begin(), flash.end(),
                       [](std::uint8_t b) { return b != sim::kFlashErased; });
}

// --- Program ---

struct ProgramCase {
  const char* name;
  FlashLayout layout;
  std::uint32_t base;
  std::uint32_t dest;
};

class Program : public testing::TestWithParam<ProgramCase> {};

TEST_P(Program, WritesLengthBytesAtDestAndNothingElse) {
  const std::unique_ptr<TrapHost> host = Started(GetParam().layout);
  const std::uint32_t dest = GetParam().dest;
  host->Program(dest, kData, GetParam().base);
  EXPECT_EQ(host->Poll(kPollLimit), sim::kDefaultCompletionRead);
  const std::vector<std::uint8_t>& flash = host->board.Flash();
  const std::uint32_t at = Offset(*host, dest);
  EXPECT_EQ(std::vector<std::uint8_t>(flash.begin() + at, flash.begin() + at + kData.size()),
            kData);
  EXPECT_EQ(NotErased(flash), static_cast<std::ptrdiff_t>(kData.size()))
      << "the buffer's padding stays out of the flash";
  const std::uint32_t length = static_cast<std::uint32_t>(kData.size());
  EXPECT_EQ(host->board.TrapCommands(),
            (std::vector<sim::TrapCommandRecord>{
                {sim::kTrapCommandProgram, dest, host->Buffer(), length, GetParam().base}}));
  EXPECT_EQ(host->board.Violations(), Violations{});
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Program,
    testing::Values(
        ProgramCase{"TwoMbChipUpperWindow", FlashLayout::k2Mb, sim::kTrapWindow1Mb, 0x7FF01000},
        ProgramCase{"TwoMbChipWholeWindowLowerHalf", FlashLayout::k2Mb, sim::kTrapWindow2Mb,
                    0x7FE00010},
        ProgramCase{"OneMbChipFirstByte", FlashLayout::k1Mb, sim::kTrapWindow1Mb, 0x7FF00000},
        ProgramCase{"OneMbChipNamedTwoMb", FlashLayout::k1Mb, sim::kTrapWindow2Mb, 0x7FF00100},
        ProgramCase{"UpToTheLastByte", FlashLayout::k2Mb, sim::kTrapWindow1Mb, sim::kRamBase - 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramOverOldBytes, AndsTheDataInAndRecordsTheFirstByteThatWasNotErased) {
  sim::BoardConfig config = Config(FlashLayout::k1Mb, sim::FlashFill::kImage);
  config.flash_image = {0xFF, 0xFF, 0xF0, 0x3C, 0x00};
  TrapHost host(config);
  host.Connect();
  host.Program(sim::kFlashBase1Mb, {0x0F, 0xAA, 0xFF, 0x0F, 0xFF}, sim::kTrapWindow1Mb);
  EXPECT_TRUE(host.Poll(kPollLimit));
  const std::vector<std::uint8_t>& flash = host.board.Flash();
  EXPECT_EQ(std::vector<std::uint8_t>(flash.begin(), flash.begin() + 6),
            (std::vector<std::uint8_t>{0x0F, 0xAA, 0xF0, 0x0C, 0x00, 0xFF}));
  EXPECT_EQ(host.board.Violations(),
            (Violations{{ViolationKind::kProgramNotErased, sim::kFlashBase1Mb + 2}}));
}

// --- Erase ---

struct EraseCase {
  const char* name;
  FlashLayout layout;
  std::uint32_t base;
  std::uint32_t first_erased;  // up to the end of the flash
};

class Erase : public testing::TestWithParam<EraseCase> {};

TEST_P(Erase, ClearsTheWindowWithinTheChipAndKeepsTheRest) {
  const std::unique_ptr<TrapHost> host = Started(GetParam().layout, sim::FlashFill::kPattern);
  host->Erase(GetParam().base);
  EXPECT_EQ(host->Poll(kPollLimit), sim::kDefaultCompletionRead);
  const std::vector<std::uint8_t>& flash = host->board.Flash();
  const std::uint32_t first = Offset(*host, GetParam().first_erased);
  for (std::uint32_t i = 0; i < first; ++i)
    ASSERT_EQ(flash[i], sim::FlashPatternByte(i)) << "offset " << i;
  EXPECT_TRUE(std::all_of(flash.begin() + first, flash.end(),
                          [](std::uint8_t b) { return b == sim::kFlashErased; }));
  ASSERT_EQ(host->board.TrapCommands().size(), 1u);
  EXPECT_EQ(host->board.TrapCommands()[0].command, sim::kTrapCommandErase);
  EXPECT_EQ(host->board.TrapCommands()[0].base, GetParam().base);
  EXPECT_EQ(host->board.Violations(), Violations{});
}

INSTANTIATE_TEST_SUITE_P(Windows, Erase,
                         testing::Values(EraseCase{"TwoMbChipUpperWindow", FlashLayout::k2Mb,
                                                   sim::kTrapWindow1Mb, sim::kFlashBase1Mb},
                                         EraseCase{"TwoMbChipWholeWindow", FlashLayout::k2Mb,
                                                   sim::kTrapWindow2Mb, sim::kFlashBase2Mb},
                                         EraseCase{"OneMbChipItsWindow", FlashLayout::k1Mb,
                                                   sim::kTrapWindow1Mb, sim::kFlashBase1Mb},
                                         EraseCase{"OneMbChipNamedTwoMb", FlashLayout::k1Mb,
                                                   sim::kTrapWindow2Mb, sim::kFlashBase1Mb}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The done bit ---

struct CompletionCase {
  const char* name;
  std::optional<std::uint32_t> k;
  std::uint32_t polls;
  std::optional<std::uint32_t> done_at;
};

class Completion : public testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, ShowsAtTheKthReadOfTheCommandWordAndStaysSet) {
  const std::unique_ptr<TrapHost> host = Started();
  host->board.SetTrapCompletionRead(GetParam().k);
  host->Erase(sim::kTrapWindow1Mb);
  std::vector<std::uint32_t> seen;
  EXPECT_EQ(host->Poll(GetParam().polls, &seen), GetParam().done_at);
  const std::uint32_t done = sim::kTrapCommandErase | sim::kTrapCommandDone;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const bool is_done = GetParam().done_at && i + 1 == *GetParam().done_at;
    ASSERT_EQ(seen[i], is_done ? done : sim::kTrapCommandErase) << "read " << i + 1;
  }
  // One read more: set from k on, never before.
  const bool due = GetParam().k && *GetParam().k <= GetParam().polls + 1;
  EXPECT_EQ(host->ReadWord(host->board.LatchedTrapWptr()), due ? done : sim::kTrapCommandErase);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, Completion,
    testing::Values(CompletionCase{"AtOnce", 0, 10, 1}, CompletionCase{"FirstRead", 1, 10, 1},
                    CompletionCase{"ThirdRead", 3, 10, 3},
                    CompletionCase{"ThousandthRead", 1000, kPollLimit, 1000},
                    CompletionCase{"OneReadPastTheHostsPatience", 1001, kPollLimit, std::nullopt},
                    CompletionCase{"Never", std::nullopt, kPollLimit, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompletionDefault, IsTheThirdRead) {
  const std::unique_ptr<TrapHost> host = Started();
  host->Erase(sim::kTrapWindow1Mb);
  EXPECT_EQ(host->Poll(kPollLimit), 3u);
}

TEST(CompletionReads, CountOnlyBlocksThatStartAtTheCommandWord) {
  const std::unique_ptr<TrapHost> host = Started();
  host->board.SetTrapCompletionRead(2);
  host->Erase(sim::kTrapWindow1Mb);
  const std::uint32_t wptr = host->board.LatchedTrapWptr();
  for (std::uint32_t address : {wptr - 4, wptr + 4, wptr + 1, sim::kFlashBase1Mb})
    host->ReadWord(address);
  EXPECT_EQ(host->Poll(kPollLimit), 2u);
}

// --- No trap, no command ---

struct NoTrapCase {
  const char* name;
  void (*setup)(TrapHost&);
};

class WithoutARunningTrap : public testing::TestWithParam<NoTrapCase> {};

TEST_P(WithoutARunningTrap, TheCommandWordStaysAsWrittenAndTheFlashAsItWas) {
  TrapHost host;
  host.board.ExpectTrapImage(TrapImage(kDefaultImageLength));
  GetParam().setup(host);
  ASSERT_FALSE(host.board.TrapRunning());
  const std::vector<std::uint8_t> before = host.board.Flash();
  host.Erase(sim::kTrapWindow1Mb);
  EXPECT_EQ(host.Poll(20), std::nullopt);
  EXPECT_EQ(host.ReadWord(host.Wptr()), sim::kTrapCommandErase);
  EXPECT_EQ(host.board.Flash(), before);
  EXPECT_TRUE(host.board.TrapCommands().empty());
}

INSTANTIATE_TEST_SUITE_P(States, WithoutARunningTrap,
                         testing::Values(NoTrapCase{"NeverStarted",
                                                    [](TrapHost& h) {
                                                      h.WriteWord(sim::kTrapWptrAddress,
                                                                  HostWptr(kDefaultImageLength));
                                                    }},
                                         NoTrapCase{"StartRefused",
                                                    [](TrapHost& h) {
                                                      ConnectPlan plan;
                                                      plan.iptr = 0;
                                                      h.Connect(plan);
                                                    }},
                                         NoTrapCase{"Halted",
                                                    [](TrapHost& h) {
                                                      h.Connect();
                                                      h.WriteWord(sim::kRegCpuControl,
                                                                  sim::kCpuControlHalt);
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mailbox, StaysWhereTheStartFoundTheWorkspacePointer) {
  const std::unique_ptr<TrapHost> host = Started();
  const std::uint32_t latched = host->board.LatchedTrapWptr();
  EXPECT_EQ(latched, HostWptr(kDefaultImageLength));
  constexpr std::uint32_t kMoved = 0x100;
  ASSERT_TRUE(host->WriteWord(sim::kTrapWptrAddress, latched + kMoved));
  host->Erase(sim::kTrapWindow1Mb);  // where the host now reads the pointer
  EXPECT_EQ(host->Poll(10), std::nullopt);
  EXPECT_TRUE(host->board.TrapCommands().empty());
  ASSERT_TRUE(host->WriteWord(sim::kTrapWptrAddress, latched));
  host->Erase(sim::kTrapWindow1Mb);
  EXPECT_TRUE(host->Poll(10));
}

TEST(Mailbox, ClearRecordsKeepsTheTrapRunning) {
  const std::unique_ptr<TrapHost> host = Started();
  host->Erase(0);
  ASSERT_TRUE(host->Poll(kPollLimit));
  ASSERT_FALSE(host->board.Violations().empty());
  host->board.ClearRecords();
  EXPECT_TRUE(host->board.TrapCommands().empty());
  EXPECT_TRUE(host->board.Violations().empty());
  EXPECT_TRUE(host->board.TrapRunning());
  host->Erase(sim::kTrapWindow1Mb);
  EXPECT_TRUE(host->Poll(kPollLimit));
  EXPECT_EQ(host->board.TrapCommands().size(), 1u);
}

TEST(Mailbox, AReconnectAfterAHungCommandStartsAfresh) {
  const std::unique_ptr<TrapHost> host = Started();
  host->board.SetTrapCompletionRead(std::nullopt);
  host->Erase(sim::kTrapWindow1Mb);
  ASSERT_EQ(host->Poll(5), std::nullopt);
  host->Connect();
  ASSERT_TRUE(host->board.TrapRunning());
  host->board.SetTrapCompletionRead(sim::kDefaultCompletionRead);
  host->Erase(sim::kTrapWindow1Mb);
  EXPECT_EQ(host->Poll(kPollLimit), sim::kDefaultCompletionRead);
  EXPECT_EQ(host->board.Violations(), Violations{}) << "the old command died with the halt";
}

// --- What a real trap handler could not cope with ---

struct ViolationCase {
  const char* name;
  FlashLayout layout;
  // Does the wrong thing on a started trap and returns the violation it must leave.
  sim::Violation (*act)(TrapHost&);
  bool carried_out;  // false: the flash stays as it was
};

class TrapViolation : public testing::TestWithParam<ViolationCase> {};

TEST_P(TrapViolation, IsRecordedWithItsValueAndNothingElse) {
  // The pattern flash: a program that went ahead would also show as not erased.
  const std::unique_ptr<TrapHost> host = Started(GetParam().layout, sim::FlashFill::kPattern);
  const std::vector<std::uint8_t> before = host->board.Flash();
  const sim::Violation expected = GetParam().act(*host);
  EXPECT_EQ(host->board.Violations(), Violations{expected});
  if (!GetParam().carried_out) {
    EXPECT_EQ(host->board.Flash(), before);
  }
}

// A program command with the given fields, the buffer staged with four bytes.
void ProgramWith(TrapHost& h, std::uint32_t dest, std::uint32_t source, std::uint32_t length,
                 std::uint32_t base) {
  h.WriteBytes(h.Buffer(), {0, 0, 0, 0});
  h.Command(sim::kTrapCommandProgram, {dest, source, length, base});
  h.Poll(kPollLimit);
}

// An erase that never completes, so that the trap stays busy.
void HungErase(TrapHost& h) {
  h.board.SetTrapCompletionRead(std::nullopt);
  h.Erase(sim::kTrapWindow1Mb);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TrapViolation,
    testing::Values(
        ViolationCase{"DestBelowTheWindow", FlashLayout::k2Mb,
                      [](TrapHost& h) {
                        ProgramWith(h, 0x7FEFFFFC, h.Buffer(), 4, sim::kTrapWindow1Mb);
                        return sim::Violation{ViolationKind::kDestOutsideWindow, 0x7FEFFFFC};
                      },
                      false},
        ViolationCase{"DestRunningPastTheFlash", FlashLayout::k2Mb,
                      [](TrapHost& h) {
                        ProgramWith(h, 0x7FFFFFFE, h.Buffer(), 4, sim::kTrapWindow1Mb);
                        return sim::Violation{ViolationKind::kDestOutsideWindow, 0x7FFFFFFE};
                      },
                      false},
        ViolationCase{
            "DestBelowAOneMbChip", FlashLayout::k1Mb,
            [](TrapHost& h) {
              ProgramWith(h, sim::kFlashBase2Mb, h.Buffer(), 4, sim::kTrapWindow2Mb);
              return sim::Violation{ViolationKind::kDestOutsideWindow, sim::kFlashBase2Mb};
            },
            false},
        ViolationCase{"SourceNotTheBuffer", FlashLayout::k2Mb,
                      [](TrapHost& h) {
                        const std::uint32_t source = h.Buffer() + 4;
                        ProgramWith(h, sim::kFlashBase1Mb, source, 4, sim::kTrapWindow1Mb);
                        return sim::Violation{ViolationKind::kSourceNotBuffer, source};
                      },
                      false},
        ViolationCase{"LengthZero", FlashLayout::k2Mb,
                      [](TrapHost& h) {
                        ProgramWith(h, sim::kFlashBase1Mb, h.Buffer(), 0, sim::kTrapWindow1Mb);
                        return sim::Violation{ViolationKind::kLengthOutOfRange, 0};
                      },
                      false},
        ViolationCase{
            "LengthOverTheBuffer", FlashLayout::k2Mb,
            [](TrapHost& h) {
              ProgramWith(h, sim::kFlashBase1Mb, h.Buffer(), sim::kTrapMaxLength + 1,
                          sim::kTrapWindow1Mb);
              return sim::Violation{ViolationKind::kLengthOutOfRange, sim::kTrapMaxLength + 1};
            },
            false},
        ViolationCase{"ProgramBaseNotAWindow", FlashLayout::k2Mb,
                      [](TrapHost& h) {
                        ProgramWith(h, sim::kFlashBase1Mb, h.Buffer(), 4, 0x7FF00004);
                        return sim::Violation{ViolationKind::kBaseNotAWindow, 0x7FF00004};
                      },
                      false},
        ViolationCase{"EraseBaseNotAWindow", FlashLayout::k1Mb,
                      [](TrapHost& h) {
                        h.Erase(0x7FD00000);
                        h.Poll(kPollLimit);
                        return sim::Violation{ViolationKind::kBaseNotAWindow, 0x7FD00000};
                      },
                      false},
        ViolationCase{"ProgramOverUnerasedBytes", FlashLayout::k2Mb,
                      [](TrapHost& h) {
                        std::uint32_t first = sim::kFlashBase1Mb;
                        while (h.board.ReadTargetByte(first) == sim::kFlashErased) ++first;
                        ProgramWith(h, sim::kFlashBase1Mb, h.Buffer(), 4, sim::kTrapWindow1Mb);
                        return sim::Violation{ViolationKind::kProgramNotErased, first};
                      },
                      true},
        ViolationCase{"EmiNotSet", FlashLayout::k2Mb,
                      [](TrapHost& h) {
                        h.WriteWord(sim::kRegEmiConfig, 0x16D0);
                        h.Erase(sim::kTrapWindow1Mb);
                        h.Poll(kPollLimit);
                        return sim::Violation{ViolationKind::kEmiNotSet, 0x16D0};
                      },
                      true},
        ViolationCase{"UnknownCommand", FlashLayout::k2Mb,
                      [](TrapHost& h) {
                        h.Command(0x200, {});
                        EXPECT_EQ(h.Poll(10), std::nullopt);
                        EXPECT_TRUE(h.board.TrapCommands().empty());
                        return sim::Violation{ViolationKind::kUnknownTrapCommand, 0x200};
                      },
                      false},
        ViolationCase{"MailboxFieldWhileBusy", FlashLayout::k2Mb,
                      [](TrapHost& h) {
                        HungErase(h);
                        const std::uint32_t dest = h.Wptr() + sim::kMailboxDest;
                        h.WriteWord(dest, 0);
                        return sim::Violation{ViolationKind::kMailboxWrittenWhileBusy, dest};
                      },
                      true},
        ViolationCase{"NextCommandWhileBusy", FlashLayout::k2Mb,
                      [](TrapHost& h) {
                        HungErase(h);
                        const std::uint32_t command = h.Wptr();
                        h.WriteWord(command, sim::kTrapCommandErase);
                        EXPECT_EQ(h.board.TrapCommands().size(), 1u) << "not taken";
                        return sim::Violation{ViolationKind::kMailboxWrittenWhileBusy, command};
                      },
                      true},
        ViolationCase{"BufferStagedWhileBusy", FlashLayout::k2Mb,
                      [](TrapHost& h) {
                        HungErase(h);
                        const std::uint32_t at = h.Buffer() + 8;
                        h.WriteBytes(at, {1, 2, 3, 4});
                        return sim::Violation{ViolationKind::kBufferWrittenWhileBusy, at};
                      },
                      true},
        ViolationCase{"FlashWrittenOverTheLink", FlashLayout::k2Mb,
                      [](TrapHost& h) {
                        h.WriteWord(sim::kFlashBase1Mb, 0);
                        return sim::Violation{ViolationKind::kFlashWrite, sim::kFlashBase1Mb};
                      },
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sim_test
