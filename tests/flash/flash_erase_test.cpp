// The erase command on the simulated board: the trap handler erases the chosen window, and
// every way the command can find no trap to ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "flash/flash_erase.h"
#include "jtag/hex8.h"
#include "tests/flash/connected_rig.h"

namespace {

using flash_testing::ConnectedRig;
using flash_testing::kSeparator;
using flash_testing::kWptr;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kOneMb = 0x100000;

Lines EraseLines(const char* base, const char* outcome) {
  return {"Init JTAG",
          "CPU OK",
          "Trap_Wptr : " + jtag::Hex8(kWptr),
          std::string("ADRyi Sil[") + base + "] : Bekleyiniz!...",
          outcome,
          kSeparator};
}

bool AllErased(const std::vector<std::uint8_t>& flash, std::size_t from, std::size_t to) {
  return std::all_of(flash.begin() + static_cast<long>(from), flash.begin() + static_cast<long>(to),
                     [](std::uint8_t b) { return b == 0xFF; });
}

struct CapacityCase {
  const char* name;
  sim::FlashLayout chip;
  bool two_mb;  // F2 rather than F1
  const char* base;
  std::size_t erased_from;  // offset into the chip; the rest stays as it was
};

class EraseErases : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(EraseErases, TheWindowOfTheChosenCapacity) {
  const CapacityCase& c = GetParam();
  sim::BoardConfig config;
  config.flash_layout = c.chip;  // the factory pattern: nothing erased yet
  ConnectedRig rig(config);
  rig.ui.f1 = !c.two_mb;
  rig.ui.f2 = c.two_mb;
  rig.ui.log = {"before"};

  EXPECT_EQ(flash::EraseFlash(rig.state, rig.ui).result, program::CommandResult::kDone);

  Lines expected{"before"};
  const Lines lines = EraseLines(c.base, "Silme Tamam   !!!");
  expected.insert(expected.end(), lines.begin(), lines.end());
  EXPECT_EQ(rig.ui.log, expected);
  EXPECT_EQ(rig.ui.clears, 0);
  EXPECT_EQ(rig.ui.events_processed, 0);
  EXPECT_EQ(rig.state.tap.TrstLevel, 1);
  const auto& flash = rig.board().Flash();
  EXPECT_TRUE(AllErased(flash, c.erased_from, flash.size()));
  EXPECT_EQ(flash[0], c.erased_from == 0 ? 0xFF : sim::FlashPatternByte(0));
  ASSERT_EQ(rig.board().TrapCommands().size(), 1u);
  EXPECT_EQ(rig.board().TrapCommands()[0].command, 0x400u);
  EXPECT_EQ(rig.board().TrapCommands()[0].base, c.two_mb ? 0x7FE00000u : 0x7FF00000u);
  EXPECT_TRUE(rig.board().Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Capacities, EraseErases,
    ::testing::Values(CapacityCase{"UpperMegabyteOf2MbChip", sim::FlashLayout::k2Mb, false,
                                   "7FF00000", kOneMb},
                      CapacityCase{"Whole2MbChip", sim::FlashLayout::k2Mb, true, "7FE00000", 0},
                      CapacityCase{"Whole1MbChip", sim::FlashLayout::k1Mb, false, "7FF00000", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The handler refuses a window larger than its chip, with bit 0 clear: no completion, and
// nothing erased.
TEST(EraseOnASmallerChip, IsRefusedByTheHandlerAndErasesNothing) {
  sim::BoardConfig config;
  config.flash_layout = sim::FlashLayout::k1Mb;
  ConnectedRig rig(config);
  rig.ui.f1 = false;
  rig.ui.f2 = true;
  const std::vector<std::uint8_t> before = rig.board().Flash();
  EXPECT_EQ(flash::EraseFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, EraseLines("7FE00000", "Yok "));
  EXPECT_EQ(rig.board().Flash(), before);
  ASSERT_EQ(rig.board().TrapCommands().size(), 1u);
  EXPECT_EQ(rig.board().TrapCommands()[0].base, 0x7FE00000u);
  constexpr std::uint32_t kChipSmallerThanTheWindow = 0xFA070400;  // cause 7, of 0x400
  EXPECT_EQ(rig.board().ReadTargetWord(kWptr), kChipSmallerThanTheWindow);
}

struct CompletionCase {
  const char* name;
  sim::FlashTimingPreset timing;
  void (*fault)(sim::Board&);
  const char* outcome;
};

class EraseWaits : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(EraseWaits, AtMostAThousandStatusReads) {
  const CompletionCase& c = GetParam();
  sim::BoardConfig config;  // the factory pattern: every block needs its erase
  config.flash_timing = c.timing;
  ConnectedRig rig(config);
  c.fault(rig.board());
  const bool done = std::string(c.outcome) != "Yok ";
  EXPECT_EQ(flash::EraseFlash(rig.state, rig.ui).result,
            done ? program::CommandResult::kDone : program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, EraseLines("7FF00000", c.outcome));
  if (done) {
    EXPECT_GE(rig.ReadsOf(kWptr), 1);
    EXPECT_LE(rig.ReadsOf(kWptr), 1000);
  } else {
    EXPECT_EQ(rig.ReadsOf(kWptr), 1000);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, EraseWaits,
    ::testing::Values(
        CompletionCase{"WithinTheWait", sim::FlashTimingPreset::kFast, [](sim::Board&) {},
                       "Silme Tamam   !!!"},
        // A block's typical erase is far longer than a thousand short reads of the command word.
        CompletionCase{"OutlastingTheWait", sim::FlashTimingPreset::kTypical,
                       [](sim::Board& b) { b.SetReplyBlock(sim::ReplyBlock::k4); }, "Yok "},
        CompletionCase{"OfABlockThatNeverErases", sim::FlashTimingPreset::kFast,
                       [](sim::Board& b) { b.SetStuckFlashBlock(0x7FF10000); }, "Yok "},
        CompletionCase{"ByAHungHandler", sim::FlashTimingPreset::kFast,
                       [](sim::Board& b) { b.SetFreezeOnCommand(true); }, "Yok "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EraseWithoutTrap, ReadsBackItsOwnCommandAThousandTimesAndSaysYok) {
  // Plausible pointers in RAM, but no connect started a trap on this board.
  testing_support::SimRig rig;
  rig.PutWord(0x80000048, kWptr);
  EXPECT_EQ(flash::EraseFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, EraseLines("7FF00000", "Yok "));
  EXPECT_EQ(rig.board().ReadTargetWord(kWptr), 0x400u);  // bit 0 never came
}

struct WorkspaceCase {
  const char* name;
  std::optional<std::uint32_t> wptr;  // nothing: the read fails
  Lines lines;
};

class EraseNeedsAWorkspace : public ::testing::TestWithParam<WorkspaceCase> {};

TEST_P(EraseNeedsAWorkspace, AndSendsNothingWithoutOne) {
  const WorkspaceCase& c = GetParam();
  ConnectedRig rig;
  if (c.wptr) {
    rig.PutWord(0x80000048, *c.wptr);
  } else {
    rig.DropAckAfter("CPU OK", 0);  // the read of 0x80000048
  }
  EXPECT_EQ(flash::EraseFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  Lines expected{"Init JTAG", "CPU OK"};
  expected.insert(expected.end(), c.lines.begin(), c.lines.end());
  expected.insert(expected.end(), {"Yok ", kSeparator});
  EXPECT_EQ(rig.ui.log, expected);
  EXPECT_TRUE(rig.WritesIn(0, 0xFFFFFFFF).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pointers, EraseNeedsAWorkspace,
    ::testing::Values(
        WorkspaceCase{"Unreadable", std::nullopt, {"Trap_Wptr Okunamadi"}},
        WorkspaceCase{"NeverConnected", 0, {"Trap_Wptr : 00000000", "Trap_Wptr Gecersiz"}},
        WorkspaceCase{"NotAWord", 0x80000532, {"Trap_Wptr : 80000532", "Trap_Wptr Gecersiz"}},
        WorkspaceCase{"BelowAnyImage", 0x80000144, {"Trap_Wptr : 80000144", "Trap_Wptr Gecersiz"}},
        WorkspaceCase{
            "MailboxPastTheTop", 0xFFFFEFE8, {"Trap_Wptr : FFFFEFE8", "Trap_Wptr Gecersiz"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EraseMailbox, AFailedBaseWriteSendsNoCommand) {
  ConnectedRig rig;
  rig.DropAckAfter("ADRyi Sil[7FF00000] : Bekleyiniz!...", 0);  // Base's count byte
  EXPECT_EQ(flash::EraseFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, EraseLines("7FF00000", "Yok "));
  EXPECT_EQ(rig.WritesIn(kWptr, kWptr + 4).size(), 0u);
  EXPECT_EQ(rig.ReadsOf(kWptr), 0);
}

TEST(EraseTwice, ReadsTheWorkspaceAgainAndIssuesANewCommand) {
  ConnectedRig rig;
  EXPECT_EQ(flash::EraseFlash(rig.state, rig.ui).result, program::CommandResult::kDone);
  rig.state.trap.TrapWptr = 0;  // whatever the program remembers, the board decides
  EXPECT_EQ(flash::EraseFlash(rig.state, rig.ui).result, program::CommandResult::kDone);
  EXPECT_EQ(rig.board().TrapCommands().size(), 2u);
  EXPECT_EQ(rig.ReadsOf(0x80000048), 2);
}

TEST(EraseWithoutCpu, SaysCpuYokAndStops) {
  ConnectedRig rig;
  rig.board().SetTdoFault(sim::TdoFault::kStuckLow);
  EXPECT_EQ(flash::EraseFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", "CPU Yok ", kSeparator}));
}

struct CheckedEraseCase {
  const char* name;
  std::function<void(ConnectedRig&)> fault;
  program::Failure failure;  // kNone: the erase is done
  Lines lines;
};

class EraseOnTheCheckedLink : public ::testing::TestWithParam<CheckedEraseCase> {};

// A single read that fails is read again; one that keeps failing is the link's failure, each
// with its own reason, not the trap's.
TEST_P(EraseOnTheCheckedLink, ReadsAgainWhatFailedAndSaysWhichReadKeptFailing) {
  const CheckedEraseCase& c = GetParam();
  ConnectedRig rig;
  rig.state.link.Mode = debuglink::LinkMode::kChecked;
  c.fault(rig);
  const program::Outcome outcome = flash::EraseFlash(rig.state, rig.ui);
  EXPECT_EQ(outcome.failure, c.failure);
  EXPECT_EQ(rig.ui.log, c.lines);
}

constexpr const char* kEraseLine = "ADRyi Sil[7FF00000] : Bekleyiniz!...";
// The mailbox's Base and Command word writes go before the first status read.
constexpr std::uint64_t kFirstStatusReadByte = 2 * flash_testing::kWordWriteBytes;

void CutRepliesAfter(ConnectedRig& rig, const std::string& line) {
  rig.ui.on_log = [&rig, line](const std::string& logged) {
    if (logged == line) rig.board().CutReplyAfter(2);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EraseOnTheCheckedLink,
    ::testing::Values(
        CheckedEraseCase{"CpuCheckAcknowledgeLost",
                         [](ConnectedRig& rig) { rig.DropAckAfter("Init JTAG", 0); },
                         program::Failure::kNone, EraseLines("7FF00000", "Silme Tamam   !!!")},
        CheckedEraseCase{"TrapWptrAcknowledgeLost",
                         [](ConnectedRig& rig) { rig.DropAckAfter("CPU OK", 0); },
                         program::Failure::kNone, EraseLines("7FF00000", "Silme Tamam   !!!")},
        CheckedEraseCase{
            "StatusAcknowledgeLost",
            [](ConnectedRig& rig) { rig.DropAckAfter(kEraseLine, kFirstStatusReadByte); },
            program::Failure::kNone, EraseLines("7FF00000", "Silme Tamam   !!!")},
        CheckedEraseCase{"TrapWptrNeverReadWhole",
                         [](ConnectedRig& rig) { CutRepliesAfter(rig, "CPU OK"); },
                         program::Failure::kTrapWptrUnreadable,
                         {"Init JTAG", "CPU OK", "Trap_Wptr Okunamadi", "Yok ", kSeparator}},
        CheckedEraseCase{"StatusNeverReadWhole",
                         [](ConnectedRig& rig) { CutRepliesAfter(rig, kEraseLine); },
                         program::Failure::kTrapLinkDropped, EraseLines("7FF00000", "Yok ")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
