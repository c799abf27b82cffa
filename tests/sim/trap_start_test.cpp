// Starting the trap handler: the board decides at the end of the start table whether the
// host's connect left a CPU that would run what it loaded, and says why not.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/board.h"
#include "tests/sim/trap_host.h"

namespace sim_test {
namespace {

using sim::TrapStartFailure;
using Failures = std::vector<TrapStartFailure>;

constexpr std::uint32_t kRamScratch = sim::kRamBase + 0x8000;  // far above image and mailbox

// Both ends belong to the range. The tests for refused starts expect sim::kJtiptrNoTrap instead,
// so that value has to lie outside it.
bool InHostRange(std::uint32_t jtiptr) {
  return jtiptr >= sim::kJtiptrTrapLowest && jtiptr <= sim::kJtiptrTrapHighest;
}

// --- A connect that does everything right ---

struct ImageCase {
  const char* name;
  std::size_t length;
};

// Runs one connect per image length. With blocks of at most 252 bytes, 300 bytes travel as 252 and
// 48, and 5 bytes are padded to 8.
class TrapStarts : public testing::TestWithParam<ImageCase> {};

TEST_P(TrapStarts, AfterAFullConnectWithJtiptrInTheTrapAndNoFailures) {
  TrapHost host;
  const std::vector<std::uint8_t> image = TrapImage(GetParam().length);
  // Checked before the connect, so that the true value below can only come from this connect's
  // table.
  EXPECT_FALSE(host.board.StartTableSeen());
  ConnectPlan plan;
  plan.image = image;
  const std::uint32_t jtiptr = host.Connect(plan);
  EXPECT_TRUE(InHostRange(jtiptr)) << std::hex << jtiptr;
  EXPECT_TRUE(host.board.TrapRunning());
  EXPECT_TRUE(host.board.StartTableSeen());
  EXPECT_EQ(host.board.TrapStartFailures(), Failures{});
  EXPECT_EQ(host.board.TrapStarts(), 1u);
  // The board takes the pointer over at the start. For 5 bytes it is the one computed from the
  // length rounded down to 4, not from the 8 bytes that arrive.
  EXPECT_EQ(host.board.LatchedTrapWptr(), HostWptr(image.size()));
  EXPECT_FALSE(host.board.CpuHalted()) << "restarted into the trap";
  EXPECT_TRUE(host.board.Violations().empty());
}

// The last argument turns each case into a test name. gtest wants a std::string of letters, digits
// and underscores there, and the names within a suite must differ.
INSTANTIATE_TEST_SUITE_P(Images, TrapStarts,
                         testing::Values(ImageCase{"OneWord", 4}, ImageCase{"OddLength", 5},
                                         ImageCase{"TwoBlocks", 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Each unmet condition, alone ---

struct RefusedCase {
  const char* name;
  // Changes a default plan in place, so whatever it leaves alone stays correct. A plain function
  // pointer is enough because the lambdas below capture nothing.
  void (*spoil)(ConnectPlan&);
  // Compared as a vector, so the order matters as well as the contents.
  Failures failures;
};

class StartRefused : public testing::TestWithParam<RefusedCase> {};

// A refused start still counts as a table seen: the table completed and the verdict was negative.
// JTiptr then reads the fixed no-trap value, and the start count stays at 0.
TEST_P(StartRefused, RecordsTheUnmetConditionsAndLeavesJtiptrOutOfRange) {
  TrapHost host;
  ConnectPlan plan;
  GetParam().spoil(plan);
  EXPECT_EQ(host.Connect(plan), sim::kJtiptrNoTrap);
  EXPECT_FALSE(host.board.TrapRunning());
  EXPECT_TRUE(host.board.StartTableSeen());
  EXPECT_EQ(host.board.TrapStartFailures(), GetParam().failures);
  EXPECT_EQ(host.board.TrapStarts(), 0u);
}

// One step is spoiled per case, yet one step can leave several conditions unmet. With the late
// halt the load no longer counts, so the pointer computed for 13 bytes fits nothing and kWptrWrong
// joins the other two.
INSTANTIATE_TEST_SUITE_P(
    Conditions, StartRefused,
    testing::Values(
        RefusedCase{
            "NoHalt", [](ConnectPlan& p) { p.halt = false; }, {TrapStartFailure::kCpuNotHalted}},
        // A halt throws away what came before it, the load too.
        RefusedCase{"HaltAfterTheClearAndLoad",
                    [](ConnectPlan& p) { p.halt_after_load = true; },
                    {TrapStartFailure::kTrapAreaNotCleared, TrapStartFailure::kNoImageWritten,
                     TrapStartFailure::kWptrWrong}},
        RefusedCase{"FirstWordLeftOut",
                    [](ConnectPlan& p) { p.uncleared_word = sim::kTrapAreaBase; },
                    {TrapStartFailure::kTrapAreaNotCleared}},
        RefusedCase{
            "LastWordLeftOut",
            [](ConnectPlan& p) { p.uncleared_word = sim::kTrapLoadAddress - sim::kWordBytes; },
            {TrapStartFailure::kTrapAreaNotCleared}},
        RefusedCase{"PointerWordLeftOut",
                    [](ConnectPlan& p) { p.uncleared_word = sim::kTrapWptrAddress; },
                    {TrapStartFailure::kTrapAreaNotCleared}},
        RefusedCase{"WordOverwrittenAfterTheClear",
                    [](ConnectPlan& p) {
                      // This word was cleared earlier in the same connect. The later write alone
                      // makes the area count as not cleared, so the order of writes matters and
                      // not just whether a clear took place.
                      p.after_load = {{sim::kTrapAreaBase + 0x100, 0}};
                    },
                    {TrapStartFailure::kTrapAreaNotCleared}},
        RefusedCase{"NothingLoaded",
                    [](ConnectPlan& p) {
                      p.image.clear();
                      // The pointer agrees with an empty image, which leaves kNoImageWritten as
                      // the only failure, unlike the late halt above.
                      p.wptr = HostWptr(0);
                    },
                    {TrapStartFailure::kNoImageWritten}},
        RefusedCase{"IptrOneWordOff",
                    [](ConnectPlan& p) { p.iptr = sim::kTrapLoadAddress + sim::kWordBytes; },
                    {TrapStartFailure::kIptrWrong}},
        RefusedCase{"WptrOneWordShort",
                    [](ConnectPlan& p) { p.wptr = HostWptr(p.image.size()) - sim::kWordBytes; },
                    {TrapStartFailure::kWptrWrong}},
        RefusedCase{"WptrFromTheUnroundedLength",
                    [](ConnectPlan& p) {
                      // The default image has 13 bytes, and the host's pointer is computed from
                      // 12. Using 13 as it stands puts the pointer one byte too high.
                      const auto length = static_cast<std::uint32_t>(p.image.size());
                      p.wptr = sim::kTrapLoadAddress + length + sim::kTrapWptrGap;
                    },
                    {TrapStartFailure::kWptrWrong}}),
    [](const auto& info) { return std::string(info.param.name); });

// Spoils all five conditions together to show that the board does not stop at the first one it
// finds unmet.
TEST(StartRefused, RecordsEveryUnmetConditionAtOnce) {
  TrapHost host;
  ConnectPlan plan;
  plan.halt = false;
  plan.uncleared_word = sim::kTrapAreaBase + 0x20;
  plan.image.clear();
  // Zero is a value to write here. An empty optional would ask for the correct default address
  // instead.
  plan.iptr = 0;
  plan.wptr = 0;
  EXPECT_EQ(host.Connect(plan), sim::kJtiptrNoTrap);
  // The list follows the board's reporting order. The parentheses around it keep the commas inside
  // the braces from splitting the macro's arguments.
  EXPECT_EQ(host.board.TrapStartFailures(), (Failures{TrapStartFailure::kCpuNotHalted,
                                                      TrapStartFailure::kTrapAreaNotCleared,
                                                      TrapStartFailure::kNoImageWritten,
                                                      TrapStartFailure::kIptrWrong,
                                                      {TrapStartFailure::kWptrWrong}}));

  // A later good connect clears the verdict.
  EXPECT_TRUE(InHostRange(host.Connect()));
  EXPECT_EQ(host.board.TrapStartFailures(), Failures{});
}

// --- The workspace pointer against what was loaded ---

struct LenientCase {
  const char* name;
  std::size_t length;
  std::uint32_t wptr;
  bool starts;
};

class StartWorkspace : public testing::TestWithParam<LenientCase> {};

TEST_P(StartWorkspace, TakesAWorkspacePointerThatFitsTheLoadedWords) {
  TrapHost host;
  ConnectPlan plan;
  plan.image = TrapImage(GetParam().length);
  plan.wptr = GetParam().wptr;
  const std::uint32_t jtiptr = host.Connect(plan);
  EXPECT_EQ(host.board.TrapRunning(), GetParam().starts);
  EXPECT_EQ(InHostRange(jtiptr), GetParam().starts);
  // The pointer is the only thing varied, so a refusal must name kWptrWrong and nothing else.
  EXPECT_EQ(host.board.TrapStartFailures(),
            GetParam().starts ? Failures{} : Failures{TrapStartFailure::kWptrWrong});
}

constexpr std::uint32_t kLoad = sim::kTrapLoadAddress;
// Five bytes fill two words, so pointers 12 and 16 bytes past the load address both start the
// trap. For eight bytes 16 is right, while 20 lies a word too far, 8 leaves no gap after the image
// and 17 is not on a word.
INSTANTIATE_TEST_SUITE_P(
    Pointers, StartWorkspace,
    testing::Values(LenientCase{"WordImage", 8, kLoad + 8 + 8, true},
                    LenientCase{"OddImageRoundedDown", 5, kLoad + 4 + 8, true},
                    // Five bytes arrive as two words, as eight would: the board cannot tell.
                    LenientCase{"OddImageTakenForAWordImage", 5, kLoad + 8 + 8, true},
                    LenientCase{"OneWordTooFar", 8, kLoad + 8 + 12, false},
                    LenientCase{"IntoTheImage", 8, kLoad + 8, false},
                    LenientCase{"NotOnAWord", 8, kLoad + 8 + 9, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The start table ---

struct TableCase {
  const char* name;
  // A function rather than a finished vector, so the writes are built when the test body calls it
  // and not while the cases are listed.
  std::vector<WordWrite> (*writes)();
  bool starts;
};

// `left_out` counts from 0 and must be below the table's size: 12 drops the last of the thirteen
// entries.
std::vector<WordWrite> TableWithout(std::size_t left_out) {
  std::vector<WordWrite> writes = StartTable();
  writes.erase(writes.begin() + static_cast<std::ptrdiff_t>(left_out));
  return writes;
}

// With `first` at 7 this gives entries 0 to 6 and then all thirteen, 20 writes in total. The
// iterator pair relies on StartTable returning the same vector on every call.
std::vector<WordWrite> FirstEntriesThenWhole(std::size_t first) {
  std::vector<WordWrite> writes(StartTable().begin(),
                                StartTable().begin() + static_cast<std::ptrdiff_t>(first));
  writes.insert(writes.end(), StartTable().begin(), StartTable().end());
  return writes;
}

class StartTableOrder : public testing::TestWithParam<TableCase> {};

TEST_P(StartTableOrder, StartsTheTrapOnlyWhenItsEntriesCompleteInOrder) {
  TrapHost host;
  ConnectPlan plan;
  // Connect does everything except the table, so the writes sent afterwards alone decide whether
  // the trap starts.
  plan.table = false;
  host.Connect(plan);
  host.WriteWords(GetParam().writes());
  EXPECT_EQ(host.board.TrapRunning(), GetParam().starts);
  // JTiptr is read afresh, because the value Connect returned dates from before the table.
  EXPECT_EQ(InHostRange(host.ReadWord(sim::kRegJtiptr)), GetParam().starts);
  EXPECT_EQ(host.board.StartTableSeen(), GetParam().starts) << "no other table completed";
  EXPECT_EQ(host.board.TrapStarts(), GetParam().starts ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, StartTableOrder,
    testing::Values(
        TableCase{"InOrder", [] { return StartTable(); }, true},
        TableCase{"OtherAddressesInBetween",
                  [] {
                    std::vector<WordWrite> writes = StartTable();
                    // The later position is filled first so that index 3 still means the original
                    // entry 3. The order becomes entries 0 to 2, the EMI write, 3 to 5, the
                    // scratch write, then 6 to 12.
                    writes.insert(writes.begin() + 6, {kRamScratch, 0x40000000});
                    writes.insert(writes.begin() + 3, {sim::kRegEmiConfig, 0});
                    return writes;
                  },
                  true},
        TableCase{"FirstEntryTwice", [] { return FirstEntriesThenWhole(1); }, true},
        TableCase{"BrokenOffAndBegunAgain", [] { return FirstEntriesThenWhole(7); }, true},
        TableCase{"AnEntryLeftOut", [] { return TableWithout(6); }, false},
        TableCase{"LastEntryLeftOut", [] { return TableWithout(12); }, false},
        TableCase{"TwoEntriesSwapped",
                  [] {
                    std::vector<WordWrite> writes = StartTable();
                    std::swap(writes[3], writes[4]);
                    return writes;
                  },
                  false},
        TableCase{"ExtraControlWriteInside",
                  [] {
                    std::vector<WordWrite> writes = StartTable();
                    // Unlike the scratch and EMI writes above, an extra write to the CPU control
                    // register between entries 6 and 7 breaks the sequence.
                    writes.insert(writes.begin() + 7, {sim::kRegCpuControl, 0x4C000000});
                    return writes;
                  },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Stopping ---

class RunningTrap : public testing::Test {
 protected:
  // EXPECT and not ASSERT, since a constructor cannot use gtest's fatal assertions, which return a
  // value. `host` is already built when this body runs, although it is declared below.
  RunningTrap() { EXPECT_TRUE(InHostRange(host.Connect())); }
  TrapHost host;
};

TEST_F(RunningTrap, HaltStopsItAndAFullConnectStartsItAgain) {
  // Fatal on failure, because everything after it depends on the halt having arrived.
  ASSERT_TRUE(host.WriteWord(sim::kRegCpuControl, sim::kCpuControlHalt));
  EXPECT_FALSE(host.board.TrapRunning());
  EXPECT_TRUE(host.board.CpuHalted());
  EXPECT_EQ(host.ReadWord(sim::kRegJtiptr), sim::kJtiptrNoTrap);
  EXPECT_TRUE(InHostRange(host.Connect()));
  EXPECT_EQ(host.board.TrapStarts(), 2u);
}

// The clear, load and pointers are all repeated and accepted, so the missing halt is the sole
// complaint. The count stays at 1: the second table started nothing.
TEST_F(RunningTrap, ATableWithoutANewHaltFindsTheCpuNotHalted) {
  ConnectPlan plan;
  plan.halt = false;
  host.Connect(plan);
  EXPECT_EQ(host.board.TrapStartFailures(), Failures{TrapStartFailure::kCpuNotHalted});
  EXPECT_EQ(host.board.TrapStarts(), 1u);
}

TEST_F(RunningTrap, PowerCycleStopsItAndForgetsTheConnect) {
  host.board.PowerCycle();
  // The link has to be entered again after the power cycle before any word can be read through it.
  host.cable.EnterDebugLink();
  EXPECT_FALSE(host.board.TrapRunning());
  EXPECT_EQ(host.ReadWord(sim::kRegJtiptr), sim::kJtiptrNoTrap);
  // The table goes out alone. All five conditions come back unmet, which shows that nothing from
  // the fixture's connect survived the power cycle.
  host.WriteWords(StartTable());
  EXPECT_FALSE(host.board.TrapRunning());
  EXPECT_EQ(host.board.TrapStartFailures(), (Failures{TrapStartFailure::kCpuNotHalted,
                                                      TrapStartFailure::kTrapAreaNotCleared,
                                                      TrapStartFailure::kNoImageWritten,
                                                      TrapStartFailure::kIptrWrong,
                                                      {TrapStartFailure::kWptrWrong}}));
  // The count of starts does outlive the power cycle: it still holds the one from the fixture.
  EXPECT_EQ(host.board.TrapStarts(), 1u);
}

}  // namespace
}  // namespace sim_test
