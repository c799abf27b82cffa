// The port layer's own rules over scripted drivers: drivers are tried in order and the first
// that opens is kept, the reasons are kept (never printed) when none opens, accesses go to the
// data path the driver chose, Close gives back what is held, and a change of port holds the
// new one before the old one is let go.
#include "port/lpt_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "port/failure_reason.h"

namespace {

using port::LptPort;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Not;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Runs an LptPort over scripted drivers that note each call in a shared Journal, so a test can
// compare the whole sequence of calls with the one it expects. ScriptedPort gives the layer a
// factory, and each run of it numbers a new set of drivers. That number is part of every noted
// name, so "ppdev1" and "ppdev2" tell the set already held from the set made for a change of port.
// The journal is held by shared pointer and can still be read after the layer is gone. The last
// tests cover the OS family and need no scripted driver.
constexpr std::uint16_t kLpt1Second = port::kLpt1Base + port::kSecondBlockOffset;
constexpr std::uint8_t kStatusAnswer = 0x5A;  // what a scripted driver's status register reads

// How one scripted driver behaves, in every driver set the port layer makes.
struct DriverPlan {
  std::string name;
  // Looked up by the first block's address alone; the second address is noted in the journal but
  // never decides whether Open succeeds.
  std::set<std::uint16_t> opens;  // the ports it can obtain
  // The result Close hands back. The "close" line is noted either way, so a failing release still
  // shows up in the journal.
  bool close_ok = true;
  bool own_data_path = false;  // Registers() is an object of its own, as a claimed port's is
  std::optional<std::uint16_t> real_base = std::nullopt;  // where its accesses really go
};

// Everything the scripted drivers did, in order, across all driver sets.
struct Journal {
  std::vector<std::string> lines;
  // Counts runs of the factory, not drivers: a set of two drivers adds one. Zero therefore means
  // that the layer has not asked for drivers yet.
  int sets_made = 0;
};

class ScriptedDriver final : public port::PortDriver {
 public:
  ScriptedDriver(std::string name, DriverPlan plan, std::shared_ptr<Journal> journal)
      : name_(std::move(name)), plan_(std::move(plan)), journal_(std::move(journal)) {}

  // The attempt is noted before its outcome is known, so refused opens appear in the journal too.
  // `why` is written only on refusal and keeps its old text on success.
  bool Open(std::uint16_t first, std::uint16_t second, std::string& why) override {
    Note("open " + port::PortHex(first) + " " + port::PortHex(second));
    if (plan_.opens.count(first) != 0) return true;
    why = name_ + " cannot reach " + port::PortHex(first);
    return false;
  }
  bool Close() override {
    Note("close");
    return plan_.close_ok;
  }
  void Out(std::uint16_t port, std::uint8_t value) override {
    Note("out " + port::PortHex(port) + "=" + std::to_string(value));
  }
  std::uint8_t In(std::uint16_t port) override {
    Note("in " + port::PortHex(port));
    return kStatusAnswer;
  }
  // The layer must send accesses through whatever this returns. With own_data_path set, an access
  // made on the driver itself would be noted without "path" and fail the comparison.
  port::PortRegisters& Registers() override {
    if (plan_.own_data_path) return data_path_;
    return *this;
  }
  std::string Describe() const override { return name_ + " way"; }
  std::optional<std::uint16_t> RealBase() const override { return plan_.real_base; }

 private:
  // A data path apart from the driver: its accesses are noted as "<name>.path out ...".
  class DataPath final : public port::PortRegisters {
   public:
    explicit DataPath(ScriptedDriver& driver) : driver_(driver) {}
    void Out(std::uint16_t port, std::uint8_t value) override {
      driver_.Note("path out " + port::PortHex(port) + "=" + std::to_string(value));
    }
    std::uint8_t In(std::uint16_t port) override {
      driver_.Note("path in " + port::PortHex(port));
      return kStatusAnswer;
    }

   private:
    // A plain reference is enough because the driver owns this object as a member, so the two end
    // together.
    ScriptedDriver& driver_;
  };

  void Note(const std::string& what) { journal_->lines.push_back(name_ + "." + what); }

  std::string name_;
  DriverPlan plan_;
  std::shared_ptr<Journal> journal_;
  // Only binds the reference while the driver is still being built; nothing is called through it
  // yet. It points at this very driver, which the factory makes on the heap and which stays at
  // that address.
  DataPath data_path_{*this};
};

// A port layer over scripted drivers; set k of drivers names them "<plan name><k>".
struct ScriptedPort {
  // The lambda captures a copy of the member `journal`, so that member must already be initialised
  // when `lpt` is built. Swapping the two declarations below would capture a pointer that does not
  // exist yet.
  explicit ScriptedPort(std::vector<DriverPlan> plans)
      : lpt([journal = journal, plans = std::move(plans)] {
          // Incremented before use, so the first set is 1: plan "ppdev" becomes driver "ppdev1",
          // and the set made for a later change of port holds "ppdev2".
          const int set = ++journal->sets_made;
          std::vector<std::unique_ptr<port::PortDriver>> drivers;
          for (const auto& plan : plans)
            drivers.push_back(
                std::make_unique<ScriptedDriver>(plan.name + std::to_string(set), plan, journal));
          return drivers;
        }) {}

  // Opens LPT1 as start-up does.
  bool OpenLpt1() { return lpt.OpenPortAccess(port::kLpt1Base, kLpt1Second); }

  std::shared_ptr<Journal> journal = std::make_shared<Journal>();  // made before `lpt`
  LptPort lpt;
};

const std::set<std::uint16_t> kBothPorts = {port::kLpt1Base, port::kLpt2Base};
// With this set a move to LPT2 is refused while LPT1 still opens, which is how the tests produce a
// failed change of port.
const std::set<std::uint16_t> kLpt1Only = {port::kLpt1Base};
const std::set<std::uint16_t> kNoPort = {};

// --- which driver is kept -------------------------------------------------------------------

struct OrderCase {
  const char* name;
  std::vector<DriverPlan> plans;
  std::vector<std::string> journal;  // after opening LPT1 and one write to its data register
};

class DriverOrder : public testing::TestWithParam<OrderCase> {};

// The single write shows which driver was kept, and the exact match on the journal shows which
// were left alone: in "PpdevOpens" a "direct1.open" line would fail the test.
TEST_P(DriverOrder, TheFirstDriverThatOpensIsKeptAndLaterOnesAreNotTried) {
  ScriptedPort port(GetParam().plans);

  EXPECT_TRUE(port.lpt.OpenPortAccess(port::kLpt1Base, kLpt1Second));
  EXPECT_THAT(port.lpt.LastOpenFailures(), IsEmpty()) << "reasons are for when no driver opens";
  port.lpt.PortOut(port::kLpt1Base, 7);

  EXPECT_THAT(port.journal->lines, ElementsAreArray(GetParam().journal));
  EXPECT_EQ(port.lpt.HeldBase(), port::kLpt1Base);
}

// The second address in each open line is the first plus kSecondBlockOffset: 0x378 + 0x400 =
// 0x778. The prefix is left empty, so the test names start with the suite's name, and the lambda
// adds the case's name, which must be unique.
INSTANTIATE_TEST_SUITE_P(
    , DriverOrder,
    testing::Values(OrderCase{"PpdevOpens",
                              {{"ppdev", kLpt1Only}, {"direct", kLpt1Only}},
                              {"ppdev1.open 0x378 0x778", "ppdev1.out 0x378=7"}},
                    OrderCase{"PpdevFailsDirectOpens",
                              {{"ppdev", kNoPort}, {"direct", kLpt1Only}},
                              {"ppdev1.open 0x378 0x778", "direct1.open 0x378 0x778",
                               "direct1.out 0x378=7"}},
                    OrderCase{"MiddleOneOpens",
                              {{"a", kNoPort}, {"b", kLpt1Only}, {"c", kLpt1Only}},
                              {"a1.open 0x378 0x778", "b1.open 0x378 0x778", "b1.out 0x378=7"}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// The front ends print the reasons under their own names; the port layer prints nothing.
TEST(NoDriverOpens, OpenFailsKeepingOneReasonPerDriverInOrderAndPrintsNothing) {
  // Both plans refuse every port, so the layer runs through the whole set before it gives up.
  ScriptedPort port({{"ppdev", kNoPort}, {"direct", kNoPort}});

  // Capture has to begin before the open and end before the next check, otherwise text printed by
  // the layer would be missed.
  CaptureStderr();
  EXPECT_FALSE(port.lpt.OpenPortAccess(port::kLpt1Base, kLpt1Second));
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_THAT(port.lpt.LastOpenFailures(),
              ElementsAre("ppdev1 cannot reach 0x378", "direct1 cannot reach 0x378"));
  // A base of 0 stands for "nothing held", and the description is empty in the same state.
  EXPECT_EQ(port.lpt.HeldBase(), 0);
  EXPECT_EQ(port.lpt.AccessDescription(), "");
}

TEST(NoDriverOpens, WithNoDriversAtAllTheReasonSaysSo) {
  // No driver exists to supply a reason here, so the one expected comes from the port layer and
  // names the port asked for.
  LptPort lpt(port::MakeNoDrivers);

  CaptureStderr();
  EXPECT_FALSE(lpt.OpenPortAccess(port::kLpt1Base, kLpt1Second));
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_THAT(lpt.LastOpenFailures(), ElementsAre("no port driver to try for the port at 0x378"));
}

TEST(NoDriverOpens, TheReasonsAreThoseOfTheLastOpenOnly) {
  // Set 1 opens LPT1, then set 2 is refused LPT2 and leaves one reason. The last call succeeds
  // without trying a driver, and must still clear that reason.
  ScriptedPort port({{"ppdev", kLpt1Only}});
  port.OpenLpt1();
  ASSERT_FALSE(port.lpt.FollowPortBase(port::kLpt2Base));
  ASSERT_THAT(port.lpt.LastOpenFailures(), ElementsAre("ppdev2 cannot reach 0x278"));

  EXPECT_TRUE(port.lpt.FollowPortBase(port::kLpt1Base));  // the port held: nothing is tried
  EXPECT_THAT(port.lpt.LastOpenFailures(), IsEmpty());
}

// --- the data path --------------------------------------------------------------------------

TEST(DataPath, EveryAccessGoesToTheDataPathTheDriverChoseUntilClose) {
  // The driver and its data path are separate objects here, so open and close are noted as
  // "claimed1." and accesses as "claimed1.path".
  ScriptedPort port({{"claimed", kLpt1Only, /*close_ok=*/true, /*own_data_path=*/true}});
  EXPECT_EQ(port.lpt.AccessDescription(), "");
  port.OpenLpt1();
  EXPECT_EQ(port.lpt.AccessDescription(), "claimed1 way");

  port.lpt.PortOut(port::kLpt1Base, 2);
  EXPECT_EQ(port.lpt.PortIn(port::kLpt1Base + port::kStatusOffset), kStatusAnswer);
  port.lpt.ClosePortAccess(port::kLpt1Base, kLpt1Second);
  // Comes after the close and must leave no trace: the expected journal ends with "claimed1.close"
  // and has no write of 3.
  port.lpt.PortOut(port::kLpt1Base, 3);

  EXPECT_THAT(port.journal->lines,
              ElementsAre("claimed1.open 0x378 0x778", "claimed1.path out 0x378=2",
                          "claimed1.path in 0x379", "claimed1.close"));
  EXPECT_EQ(port.lpt.AccessDescription(), "");
}

// The base a reason names: where the held way's accesses really go.
TEST(DataPath, TheRealBaseIsTheHeldDriversWhereItFoundOneAndTheHeldPortOtherwise) {
  // 0xE800 differs from the 0x378 that was opened, so the test can tell a base reported by the
  // driver from the fallback to the held port.
  ScriptedPort moved({{"claimed", kLpt1Only, true, true, /*real_base=*/0xE800}});
  ScriptedPort usual({{"direct", kLpt1Only}});
  EXPECT_EQ(moved.lpt.RealBase(), 0) << "nothing held";
  moved.OpenLpt1();
  usual.OpenLpt1();
  EXPECT_EQ(moved.lpt.RealBase(), 0xE800);
  EXPECT_EQ(usual.lpt.RealBase(), port::kLpt1Base);
  moved.lpt.ClosePortAccess(port::kLpt1Base, kLpt1Second);
  EXPECT_EQ(moved.lpt.RealBase(), 0);
}

// --- nothing held ---------------------------------------------------------------------------

TEST(NothingHeld, PortInAndOutTouchNoDriverBeforeOpenAfterAFailedOpenAndAfterClose) {
  ScriptedPort never_opened({{"ppdev", kLpt1Only}});
  ScriptedPort failed({{"ppdev", kNoPort}});
  ScriptedPort closed({{"ppdev", kLpt1Only}});
  failed.OpenLpt1();
  closed.OpenLpt1();
  closed.lpt.ClosePortAccess(port::kLpt1Base, kLpt1Second);

  for (ScriptedPort* port : {&never_opened, &failed, &closed}) {
    // A copy, not a reference, since the accesses below could add to the same vector. It is not
    // always empty: `failed` already has its refused open and `closed` has an open and a close.
    const auto before = port->journal->lines;
    port->lpt.PortOut(port::kLpt1Base, 1);
    port->lpt.PortIn(port::kLpt1Base + port::kStatusOffset);
    EXPECT_EQ(port->journal->lines, before);
  }
  EXPECT_EQ(never_opened.journal->sets_made, 0) << "no driver is made before access is asked";
}

TEST(NothingHeld, CloseAfterAFailedStartReleasesNothing) {
  ScriptedPort port({{"ppdev", kNoPort}, {"direct", kNoPort}});
  port.OpenLpt1();
  const auto before = port.journal->lines;

  // False means that no release took place; the unchanged journal shows that neither refused
  // driver was closed.
  EXPECT_FALSE(port.lpt.ClosePortAccess(port::kLpt1Base, kLpt1Second));
  EXPECT_EQ(port.journal->lines, before);
}

// --- giving back ----------------------------------------------------------------------------

TEST(GivingBack, CloseReleasesTheHeldDriverOnceWhateverPortTheCallerNames) {
  // The first close names LPT2 and still releases LPT1, because the layer goes by what it holds.
  // The second finds nothing held, returns false and adds no second "close".
  ScriptedPort port({{"ppdev", kLpt1Only}});
  port.OpenLpt1();

  // The caller's PortBase says LPT2 by now, but LPT1 is what is held.
  EXPECT_TRUE(
      port.lpt.ClosePortAccess(port::kLpt2Base, port::kLpt2Base + port::kSecondBlockOffset));
  EXPECT_FALSE(port.lpt.ClosePortAccess(port::kLpt1Base, kLpt1Second));
  EXPECT_THAT(port.journal->lines, ElementsAre("ppdev1.open 0x378 0x778", "ppdev1.close"));
  EXPECT_EQ(port.lpt.HeldBase(), 0);
}

TEST(GivingBack, AFailedReleaseIsReportedAndNothingIsHeldAfterIt) {
  ScriptedPort port({{"ppdev", kLpt1Only, /*close_ok=*/false}});
  port.OpenLpt1();

  // The driver's false reaches the caller, yet the layer lets go of it all the same: the write
  // that follows is not noted.
  EXPECT_FALSE(port.lpt.ClosePortAccess(port::kLpt1Base, kLpt1Second));
  EXPECT_EQ(port.lpt.HeldBase(), 0);
  port.lpt.PortOut(port::kLpt1Base, 1);
  EXPECT_THAT(port.journal->lines, ElementsAre("ppdev1.open 0x378 0x778", "ppdev1.close"));
}

TEST(GivingBack, DroppingThePortLayerGivesBackWhatItHolds) {
  auto port = std::make_unique<ScriptedPort>(std::vector<DriverPlan>{{"ppdev", kLpt1Only}});
  port->OpenLpt1();
  // This second shared pointer keeps the journal alive through the reset below, so the close made
  // during destruction can be read.
  const auto journal = port->journal;

  port.reset();
  EXPECT_THAT(journal->lines, ElementsAre("ppdev1.open 0x378 0x778", "ppdev1.close"));
}

// --- following the port choice --------------------------------------------------------------

class FollowPortBase : public testing::Test {
 protected:
  // Clears the opening of LPT1 from the journal, so expected sequences start with the change of
  // port. sets_made is not reset, which is why the next set is number 2.
  void SetUpPort(std::vector<DriverPlan> plans) {
    port = std::make_unique<ScriptedPort>(std::move(plans));
    ASSERT_TRUE(port->OpenLpt1());
    port->journal->lines.clear();
  }
  std::vector<std::string>& Journal() { return port->journal->lines; }

  std::unique_ptr<ScriptedPort> port;
};

TEST_F(FollowPortBase, ThePortHeldIsKeptAsItIs) {
  SetUpPort({{"ppdev", kBothPorts}});

  EXPECT_TRUE(port->lpt.FollowPortBase(port::kLpt1Base));
  EXPECT_THAT(Journal(), IsEmpty());
  // Still the one set made by SetUpPort: following the port already held does not even run the
  // factory.
  EXPECT_EQ(port->journal->sets_made, 1);
}

// "ppdev2.open" must come before "ppdev1.close". Were the order reversed, a refusal of the new
// port would leave the caller with none.
TEST_F(FollowPortBase, ANewPortIsHeldBeforeTheOldOneIsReleased) {
  SetUpPort({{"ppdev", kBothPorts}});

  EXPECT_TRUE(port->lpt.FollowPortBase(port::kLpt2Base));
  port->lpt.PortOut(port::kLpt2Base, 3);
  EXPECT_EQ(port->lpt.PortIn(port::kLpt2Base + port::kStatusOffset), kStatusAnswer);
  port->lpt.ClosePortAccess(port::kLpt2Base, port::kLpt2Base + port::kSecondBlockOffset);

  EXPECT_THAT(Journal(), ElementsAre("ppdev2.open 0x278 0x678", "ppdev1.close",
                                     "ppdev2.out 0x278=3", "ppdev2.in 0x279", "ppdev2.close"));
  EXPECT_EQ(port->lpt.HeldBase(), 0);
}

// Each driver of set 2 is asked and refuses, and set 1 is not closed on the way. The write of 5
// then shows that ppdev1 is still the one in use.
TEST_F(FollowPortBase, WhenTheNewPortCannotBeHadTheOldOneIsKept) {
  SetUpPort({{"ppdev", kLpt1Only}, {"direct", kLpt1Only}});

  EXPECT_FALSE(port->lpt.FollowPortBase(port::kLpt2Base));
  EXPECT_THAT(port->lpt.LastOpenFailures(),
              ElementsAre("ppdev2 cannot reach 0x278", "direct2 cannot reach 0x278"));
  EXPECT_EQ(port->lpt.HeldBase(), port::kLpt1Base);
  EXPECT_EQ(port->lpt.AccessDescription(), "ppdev1 way");
  port->lpt.PortOut(port::kLpt1Base, 5);
  port->lpt.ClosePortAccess(port::kLpt1Base, kLpt1Second);

  EXPECT_THAT(Journal(), ElementsAre("ppdev2.open 0x278 0x678", "direct2.open 0x278 0x678",
                                     "ppdev1.out 0x378=5", "ppdev1.close"));
}

// --- OS family ------------------------------------------------------------------------------

TEST(OsFamily, AccessMustBeObtainedOnNtAndLinuxOnly) {
  struct Case {
    std::string family;
    bool must_obtain;
  };
  // The empty family stands for an unknown system and is treated like 9x: no access has to be
  // obtained.
  for (const Case& c : {Case{port::kOsFamilyNt, true}, Case{port::kOsFamilyLinux, true},
                        Case{port::kOsFamily9x, false}, Case{"", false}}) {
    SCOPED_TRACE(c.family);
    EXPECT_EQ(port::AccessMustBeObtained(c.family), c.must_obtain);
  }
}

TEST(OsFamily, ThisMachineIsLinux) {
  // The family is that of the system the test runs on, so this holds only on Linux. No driver is
  // needed to ask for it.
  LptPort lpt(port::MakeNoDrivers);
  EXPECT_EQ(lpt.GetOsFamily(), port::kOsFamilyLinux);
}

}  // namespace
