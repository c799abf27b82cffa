// The trap handler's start, its poll loop and its heartbeat, and what it never writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/trap/handler_target.h"

namespace {

using namespace trap_handler_testing;

// ---- Start and idle -----------------------------------------------------------------------

TEST(TrapHandlerStart, IdlesWithItsIdentityAndAHeartbeatInsideTheJtiptrWindow) {
  Target target("amd16-top-2m");
  EXPECT_EQ(target.Mailbox(kCommand), tl::WordIdle);
  target.SetMailbox(kCommand, 0x00000001);  // the host's idle word: left alone
  const std::uint32_t last_beat = target.Table(tl::TableHeartbeat);
  for (int pass = 0; pass < 200; ++pass) {
    ASSERT_TRUE(target.B().Run(37 + pass % 11));
    const std::uint32_t iptr = target.B().Cpu().Iptr();
    EXPECT_GT(iptr, 0x80000100u);
    EXPECT_LT(iptr, 0x80000300u);
  }
  EXPECT_EQ(target.Mailbox(kCommand), 0x00000001u);
  EXPECT_EQ(target.Table(tl::TableIdentity), tl::HandlerIdentity);
  EXPECT_EQ(target.Table(tl::TableVersion), tl::HandlerVersion);
  EXPECT_EQ(target.Table(tl::TableState), tl::StateIdle);
  EXPECT_EQ(target.Table(tl::TableFindings), tl::FindingsNone);
  EXPECT_NE(target.Table(tl::TableHeartbeat), last_beat);
  // Idle, it sends no cycle to the flash: the probe waits for a command.
  EXPECT_TRUE(target.Chip().InReadArray());
}

TEST(TrapHandlerStart, ACommandLeftInRamIsNotRunAgain) {
  Target target("amd16-top-2m");
  std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
  target.SetMailbox(kBase, kWindow2M);
  target.SetMailbox(kCommand, tl::CmdErase);
  target.Start();
  ASSERT_TRUE(target.B().Run(1'000'000));
  EXPECT_EQ(target.Mailbox(kCommand), tl::WordIdle);
  EXPECT_TRUE(std::all_of(target.Chip().Array().begin(), target.Chip().Array().end(),
                          [](std::uint8_t b) { return b == kPattern; }));
}

// A host word written low byte first over the handler's answer: no byte of it before the
// last makes a command, so nothing starts early.
TEST(TrapHandlerStart, AWordLandingByteByByteStartsNothingEarly) {
  for (const std::uint32_t earlier : {tl::WordIdle, Done(tl::CmdProgram), Done(tl::CmdErase),
                                      Failed(tl::CmdProgram, tl::CauseOutside)}) {
    for (const std::uint32_t command : {tl::CmdErase, tl::CmdProgram}) {
      SCOPED_TRACE(testing::Message() << std::hex << earlier << " <- " << command);
      Target target("amd16-top-2m");
      std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
      target.SetMailbox(kBase, kWindow2M);
      target.SetMailbox(kDest, kWindow2M);
      target.SetMailbox(kLength, 16);
      target.SetMailbox(kSource, target.W() + kBuffer);
      target.SetMailbox(kCommand, earlier);
      ASSERT_TRUE(target.B().Run(10'000));
      for (unsigned byte = 0; byte < 3; ++byte) {
        target.B().Ram(target.W() + byte) = static_cast<std::uint8_t>(command >> 8 * byte);
        ASSERT_TRUE(target.B().Run(100'000));
        EXPECT_EQ(target.Table(tl::TableFindings), tl::FindingsNone) << "byte " << byte;
        EXPECT_EQ(target.Table(tl::TableState), tl::StateIdle);
      }
      target.B().Ram(target.W() + 3) = 0;
      EXPECT_EQ(target.RunCommand(command), Done(command));
    }
  }
}

// While a command waits for the chip the heartbeat goes on, so that a host sees the handler
// alive through a block erase of most of a second.
TEST(TrapHandlerHeartbeat, RunsWhileACommandWaits) {
  Target target("amd16-top-2m", sim::FlashTimingPreset::kTypical);
  target.Chip().Array()[0x180000] = 0;  // one 64 KB block of the 1 MB window to erase
  target.SetMailbox(kBase, kWindow1M);
  target.SetMailbox(kCommand, tl::CmdErase);
  constexpr std::uint64_t kGlance = 400'000;  // 20 ms
  std::uint32_t beat = target.Table(tl::TableHeartbeat);
  int busy_glances = 0;
  while (target.Mailbox(kCommand) != Done(tl::CmdErase) && busy_glances < 1000) {
    ASSERT_TRUE(target.B().Run(kGlance));
    if (target.Mailbox(kCommand) != (tl::WordBusy | tl::CmdErase)) continue;
    ++busy_glances;
    EXPECT_EQ(target.Table(tl::TableState), tl::StateBusy);
    EXPECT_NE(target.Table(tl::TableHeartbeat), beat);
    beat = target.Table(tl::TableHeartbeat);
  }
  EXPECT_EQ(target.Mailbox(kCommand), Done(tl::CmdErase));
  EXPECT_GT(busy_glances, 30);  // 800 ms of erase
  EXPECT_EQ(target.Mailbox(kProgress), 19u);
}

// ---- The handler's own code ---------------------------------------------------------------

// A session of every command, failures too, never writes the code: the calls and locals stay
// in the room at the image's end.
class TrapHandlerCode : public testing::TestWithParam<const char*> {};

TEST_P(TrapHandlerCode, NoCommandWritesTheCode) {
  Target target(GetParam());
  const std::vector<std::uint8_t> image = TrapImage();
  std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
  target.Chip().SetStuckCell(0x7FFF0010 - target.B().ChipBase());
  target.Chip().SetStuckBlock(0x7FFF0000 - target.B().ChipBase());
  target.Identify();
  target.Erase(kWindow1M);
  target.Program(0x7FF40001, std::vector<std::uint8_t>(4096, 0x11), kWindow1M);
  target.Program(0x7FFF0000, std::vector<std::uint8_t>(64, 0x22), kWindow1M);
  target.Command(tl::CmdProgram, kWindow1M, kWindow1M - 2, 4);
  target.Erase(0x12345678);
  for (std::uint32_t i = 0; i < tl::HandlerRoom; ++i) {
    if (i >= tl::TableIdentity && i < tl::HandlerCode) continue;
    ASSERT_EQ(target.B().Ram(kLoadAddress + i), image[i]) << "image offset " << std::hex << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, TrapHandlerCode,
                         testing::Values("amd16-top-2m", "amd8-2m", "intel16-2m", "nocfi-1m",
                                         "amd8only-1m", "intel16-bottom-2m"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return CaseName(info.param);
                         });

}  // namespace
