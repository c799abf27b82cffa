// The trap handler's program command on each chip model, its refusals and the Intel locks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/trap/handler_target.h"

namespace {

using namespace trap_handler_testing;

// ---- Program ------------------------------------------------------------------------------

struct WriteCase {
  const char* model;
  std::uint32_t dest;
  std::uint32_t length;
};

class TrapHandlerWrite : public testing::TestWithParam<WriteCase> {};

// The bytes land where asked; the cells around them keep what they held, also in the bus
// words the write shares with them.
TEST_P(TrapHandlerWrite, WritesTheBytesAndKeepsTheirNeighbours) {
  const WriteCase& c = GetParam();
  Target target(c.model);
  std::vector<std::uint8_t>& cells = target.Chip().Array();
  std::fill(cells.begin(), cells.end(), kPattern);
  const std::uint32_t chip_base = target.B().ChipBase();
  std::fill_n(cells.begin() + (c.dest - chip_base), c.length, kErased);
  std::mt19937 random(c.dest ^ c.length);
  std::vector<std::uint8_t> data(c.length);
  for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(random());
  if (c.length > 8) std::fill_n(data.begin() + 4, 4, kErased);  // a word of all ones
  const std::uint32_t base = c.dest >= kWindow1M ? kWindow1M : kWindow2M;
  ASSERT_EQ(target.Program(c.dest, data, base), Done(tl::CmdProgram));
  EXPECT_EQ(target.Mailbox(kProgress), c.length);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::uint32_t address = chip_base + static_cast<std::uint32_t>(i);
    const std::uint32_t at = address - c.dest;
    ASSERT_EQ(cells[i], at < c.length ? data[at] : kPattern) << std::hex << address;
  }
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.Chip().WrongWidthWrites(), 0u);
}

std::vector<WriteCase> WriteCases() {
  std::vector<WriteCase> cases;
  for (const char* model : {"amd16-top-2m", "amd16-bottom-1m", "amd8-2m", "intel16-2m", "nocfi-1m",
                            "amd8only-1m", "intel16-bottom-2m"}) {
    for (const std::uint32_t length : {1u, 3u, 4u, 4095u, 4096u}) {
      cases.push_back({model, 0x7FF12340, length});           // aligned
      cases.push_back({model, 0x7FF12341, length});           // odd start
      cases.push_back({model, kWindowEnd - length, length});  // up to the window's end
    }
  }
  cases.push_back({"amd16-top-2m", kWindow2M + 1, 5});  // the lower 1 MB of a 2 MB window
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Models, TrapHandlerWrite, testing::ValuesIn(WriteCases()),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                           std::string name = CaseName(info.param.model);
                           char where[32];
                           std::snprintf(where, sizeof where, "_%08X_%u", info.param.dest,
                                         info.param.length);
                           return name + where;
                         });

// A cell that will not program: the failure names its bus word; the chip reads its array.
class TrapHandlerStuckCell : public testing::TestWithParam<const char*> {};

TEST_P(TrapHandlerStuckCell, FailsWithTheWordsAddress) {
  Target target(GetParam());
  const std::uint32_t stuck = 0x7FF20011;
  target.Chip().SetStuckCell(stuck - target.B().ChipBase());
  std::vector<std::uint8_t> data(64, 0x12);
  EXPECT_EQ(target.Program(0x7FF20000, data, kWindow1M),
            Failed(tl::CmdProgram, tl::CauseWordNotTaken));
  const std::uint32_t word = stuck & ~(target.Chip().BusBytes() - 1);
  EXPECT_EQ(target.Mailbox(kFailAddress), word);
  EXPECT_EQ(target.Table(tl::TableCause), tl::CauseWordNotTaken);
  EXPECT_EQ(target.Mailbox(kProgress), word - 0x7FF20000);
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.FlashByte(0x7FF20000), 0x12);
  EXPECT_EQ(target.FlashByte(word + 4), kErased);
}

INSTANTIATE_TEST_SUITE_P(Models, TrapHandlerStuckCell,
                         testing::Values("amd16-top-2m", "amd8-2m", "intel16-2m", "nocfi-1m",
                                         "amd8only-1m", "intel16-bottom-2m"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return CaseName(info.param);
                         });

// ---- Refusals: nothing written --------------------------------------------------------------

struct RefusalCase {
  const char* name;
  const char* model;
  std::uint32_t command;
  std::uint32_t base;
  std::uint32_t dest;
  std::uint32_t length;
  std::uint32_t source_offset;  // from W
  std::uint32_t cause;
  std::uint32_t fail_address;
};

class TrapHandlerRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(TrapHandlerRefusal, RefusesWithTheCauseAndTouchesNoCell) {
  const RefusalCase& c = GetParam();
  Target target(c.model);
  std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
  target.SetMailbox(kDest, c.dest);
  target.SetMailbox(kSource, target.W() + c.source_offset);
  target.SetMailbox(kLength, c.length);
  target.SetMailbox(kBase, c.base);
  target.SetMailbox(kCommand, c.command);
  EXPECT_EQ(target.RunCommand(c.command), Failed(c.command, c.cause));
  EXPECT_EQ(target.Mailbox(kFailAddress), c.fail_address);
  EXPECT_TRUE(std::all_of(target.Chip().Array().begin(), target.Chip().Array().end(),
                          [](std::uint8_t b) { return b == kPattern; }));
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.B().StrayWrites(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrapHandlerRefusal,
    testing::Values(RefusalCase{"EraseBadBase", "amd16-top-2m", tl::CmdErase, 0x7FF10000, 0, 0,
                                kBuffer, tl::CauseBadBase, 0x7FF10000},
                    RefusalCase{"EraseWindowLargerThanChip", "amd16-top-1m", tl::CmdErase,
                                kWindow2M, 0, 0, kBuffer, tl::CauseChipSmaller, kWindow2M},
                    RefusalCase{"ProgramWindowLargerThanChip", "amd16-bottom-1m", tl::CmdProgram,
                                kWindow2M, kWindow1M, 4, kBuffer, tl::CauseChipSmaller, kWindow2M},
                    RefusalCase{"ProgramBadBase", "amd16-top-2m", tl::CmdProgram, 0, kWindow1M, 4,
                                kBuffer, tl::CauseBadBase, 0},
                    RefusalCase{"ProgramBelowTheWindow", "amd16-top-2m", tl::CmdProgram, kWindow1M,
                                kWindow1M - 2, 4, kBuffer, tl::CauseOutside, kWindow1M - 2},
                    RefusalCase{"ProgramPastTheWindowsEnd", "amd16-top-2m", tl::CmdProgram,
                                kWindow1M, kWindowEnd - 3, 4, kBuffer, tl::CauseOutside,
                                kWindowEnd - 3},
                    RefusalCase{"ProgramNothing", "amd16-top-2m", tl::CmdProgram, kWindow1M,
                                kWindow1M, 0, kBuffer, tl::CauseOutside, kWindow1M},
                    RefusalCase{"ProgramMoreThanTheBuffer", "amd16-top-2m", tl::CmdProgram,
                                kWindow1M, kWindow1M, kBufferBytes + 1, kBuffer, tl::CauseOutside,
                                kWindow1M},
                    RefusalCase{"ProgramFromElsewhere", "amd16-top-2m", tl::CmdProgram, kWindow1M,
                                kWindow1M, 4, kBuffer + 4, tl::CauseOutside, kWindow1M},
                    RefusalCase{"ProgramHugeLength", "amd16-top-2m", tl::CmdProgram, kWindow1M,
                                kWindow1M, 0x80000000, kBuffer, tl::CauseOutside, kWindow1M}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// ---- Intel/Sharp locks ----------------------------------------------------------------------

// Every block is locked at power-up: program and erase unlock the blocks they work on, the
// parameter blocks at either end too.
TEST(TrapHandlerIntelLocks, UnlocksBlocksLockedAtPowerUp) {
  struct Case {
    const char* model;
    std::uint32_t dest;  // in a parameter block
    std::uint32_t base;
  };
  for (const Case& c : {Case{"intel16-2m", 0x7FFF0000, kWindow1M},
                        Case{"intel16-bottom-2m", 0x7FE02000, kWindow2M}}) {
    SCOPED_TRACE(c.model);
    Target target(c.model);
    target.Chip().PowerOn();
    const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(target.Program(c.dest, data, c.base), Done(tl::CmdProgram));
    EXPECT_EQ(target.FlashByte(c.dest + 5), 6);
    ASSERT_EQ(target.Erase(c.base), Done(tl::CmdErase));
    EXPECT_EQ(target.FlashByte(c.dest + 5), kErased);
  }
}

// A block locked down (60/2F) stays locked until power-off: the failure names the block.
TEST(TrapHandlerIntelLocks, ABlockLockedDownFailsWithTheBlock) {
  for (const std::uint32_t command : {tl::CmdProgram, tl::CmdErase}) {
    Target target("intel16-2m");
    std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
    const std::uint32_t block = 0x7FF80000;
    const std::uint32_t offset = block - target.B().ChipBase();
    target.Chip().Write(offset, 2, 0x60, 0);
    target.Chip().Write(offset, 2, 0x2F, 0);
    target.Chip().Write(offset, 2, 0xFF, 0);
    std::fill_n(target.Chip().Array().begin() + offset, 0x100, kErased);
    const std::vector<std::uint8_t> data(16, 0x33);
    const std::uint32_t word = command == tl::CmdProgram
                                   ? target.Program(block + 0x20, data, kWindow1M)
                                   : target.Erase(kWindow1M);
    EXPECT_EQ(word, Failed(command, tl::CauseLocked));
    EXPECT_EQ(target.Mailbox(kFailAddress), block);
    EXPECT_TRUE(target.Chip().InReadArray());
  }
}

}  // namespace
