// The simulated boards behind the port layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "port/lpt_port.h"
#include "sim/sim_port_driver.h"

namespace sim_test {
namespace {

constexpr std::uint16_t kLpt3Base = 0x3BC;

TEST(SimPorts, Lpt1ReachesTheBoardThroughTheDataAndStatusRegisters) {
  sim::SimBoards boards;
  port::LptPort lpt(sim::MakeSimDriverFactory(boards));
  ASSERT_TRUE(lpt.OpenPortAccess(port::kLpt1Base, port::kLpt1Base + port::kSecondBlockOffset));
  lpt.PortOut(port::kLpt1Base, sim::kLineTrst);
  lpt.PortOut(port::kLpt1Base, sim::kLineTrst | sim::kLineTck);
  EXPECT_EQ(lpt.PortIn(port::kLpt1Base + port::kStatusOffset) & ~sim::kStatusTdo,
            sim::kStatusFixedBits);
  EXPECT_EQ(boards.lpt1.Counters().data_writes, 2u);
  EXPECT_EQ(boards.lpt1.Counters().clocks, 1u);
  EXPECT_EQ(boards.lpt1.Counters().status_reads, 1u);
  EXPECT_EQ(boards.lpt2.Counters().data_writes, 0u);
}

TEST(SimPorts, Lpt2HasNoCableOnIt) {
  sim::SimBoards boards;
  port::LptPort lpt(sim::MakeSimDriverFactory(boards));
  ASSERT_TRUE(lpt.OpenPortAccess(port::kLpt1Base, port::kLpt1Base + port::kSecondBlockOffset));
  ASSERT_TRUE(lpt.FollowPortBase(port::kLpt2Base));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(lpt.PortIn(port::kLpt2Base + port::kStatusOffset), sim::kStatusFixedBits);
    lpt.PortOut(port::kLpt2Base, sim::kLineTrst);
    lpt.PortOut(port::kLpt2Base, sim::kLineTrst | sim::kLineTck);
  }
  EXPECT_EQ(boards.lpt2.Counters().clocks, 8u);
  EXPECT_EQ(boards.lpt1.Counters().clocks, 0u);
}

TEST(SimPorts, AnyOtherBaseCannotBeOpened) {
  sim::SimBoards boards;
  port::LptPort lpt(sim::MakeSimDriverFactory(boards));
  EXPECT_FALSE(lpt.OpenPortAccess(kLpt3Base, kLpt3Base + port::kSecondBlockOffset));

  sim::SimPortDriver driver(boards.lpt1, port::kLpt1Base);
  std::string why;
  EXPECT_FALSE(driver.Open(kLpt3Base, kLpt3Base + port::kSecondBlockOffset, why));
  EXPECT_NE(why.find("0x3BC"), std::string::npos) << why;
  EXPECT_TRUE(driver.Open(port::kLpt1Base, port::kLpt1Base + port::kSecondBlockOffset, why));
}

TEST(SimPorts, AccessesToOtherRegistersReachNoLineAndAreCounted) {
  sim::SimBoards boards;
  sim::SimPortDriver driver(boards.lpt1, port::kLpt1Base);
  driver.Out(port::kLpt1Base + port::kControlOffset, sim::kLineTck);
  EXPECT_EQ(driver.In(port::kLpt1Base), 0xFF);
  EXPECT_EQ(driver.MisdirectedAccesses(), 2u);
  EXPECT_EQ(boards.lpt1.Counters().data_writes, 0u);
  EXPECT_EQ(boards.lpt1.Counters().status_reads, 0u);
}

}  // namespace
}  // namespace sim_test
