// Naming the CPU from the IDCODE's part-number bits 12..21.
#include <gtest/gtest.h>

#include "jtag/hex8.h"
#include "jtag/jtag_tap.h"
#include "tests/support/fake_ui.h"
#include "tests/support/recording_port.h"

namespace {

struct CpuCase {
  std::uint32_t field;
  const char* line;  // nullptr: no CPU line
};

class CpuIdentification : public ::testing::TestWithParam<CpuCase> {};

TEST_P(CpuIdentification, LogsTheIdcodeAndTheTableLine) {
  // Bits outside the field must not matter: set all of them.
  const std::uint32_t idcode = (GetParam().field << 12) | 0xFFC00FFF;
  testing_support::RecordedPort port;
  testing_support::FakeTicks ticks;
  testing_support::FakeUi ui;
  jtag::JtagTap tap(port.lpt, ticks);
  tap.IdentifyCpu(idcode, ui);
  std::vector<std::string> expected{"IDCODE : " + jtag::Hex8(idcode)};
  if (GetParam().line) expected.push_back(GetParam().line);
  EXPECT_EQ(ui.log, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CpuIdentification,
    ::testing::Values(CpuCase{0x001, "CPU : STi5512"}, CpuCase{0x002, "CPU : STi5508"},
                      CpuCase{0x005, "CPU : STi5518"}, CpuCase{0x006, "CPU : STi5512"},
                      CpuCase{0x007, "CPU : STi5512"}, CpuCase{0x0C9, "CPU : STi5500"},
                      CpuCase{0x0CB, "CPU : STi5505"}, CpuCase{0x0CD, "CPU : STi5510"},
                      CpuCase{0x193, "CPU : ST20-TP2"}, CpuCase{0x198, "CPU : ST20-TP4"},
                      CpuCase{0x1D9, "CPU : STi5500"}, CpuCase{0x000, nullptr},
                      CpuCase{0x3FF, nullptr}, CpuCase{0x003, nullptr}, CpuCase{0x0CA, nullptr},
                      // The field is ten bits: with bit 9 set these are no CPU of the table.
                      CpuCase{0x2C9, nullptr}, CpuCase{0x201, nullptr}, CpuCase{0x398, nullptr}),
    [](const auto& info) { return "Field" + jtag::Hex8(info.param.field).substr(5); });

TEST(Hex8, IsEightUpperCaseZeroPaddedDigits) {
  EXPECT_EQ(jtag::Hex8(0), "00000000");
  EXPECT_EQ(jtag::Hex8(0x7fe00000), "7FE00000");
  EXPECT_EQ(jtag::Hex8(0xFFFFFFFF), "FFFFFFFF");
  EXPECT_EQ(jtag::Hex8(0xab), "000000AB");
}

}  // namespace
