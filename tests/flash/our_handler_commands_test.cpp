// Erase and write with our own handler, played on the simulated board: the progress an erase
// reports, the failure the handler names, the stall bound, a busy handler and a window larger
// than the chip. The played handler takes a command from the mailbox as the host's sleeps let
// time pass, and carries it out on a timetable.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board/our_handler.h"
#include "flash/flash_erase.h"
#include "flash/flash_read.h"
#include "flash/flash_write.h"
#include "tests/support/played_handler.h"

namespace {

using board::TrapMailbox;
using handler_testing::PlayedHandler;
using Lines = std::vector<std::string>;

constexpr const char* kSeparator = "---------------------";

// A top-boot AMD/JEDEC chip: 64 KB blocks and four small ones at the top.
program::FlashFindings TopBootChip(std::uint32_t size) {
  program::FlashFindings f;
  f.usable = true;
  f.command_set = program::kCommandSetAmd;
  f.cfi = true;
  f.bus_width = 2;
  f.chip_size = size;
  f.maker = 0x01;
  f.device = 0x22C4;
  f.region_count = 2;
  const std::uint32_t big = (size - 0x10000) / 0x10000;
  f.regions[0] = {0, 0x10000, big};
  f.regions[1] = {size - 0x10000, 0x4000, 4};
  f.block_count = big + 4;
  f.erase_timeout_ms = 1000;
  f.program_timeout_us = 200;
  return f;
}

// How the played handler carries out the command it finds in the mailbox.
struct Timetable {
  std::uint32_t step_ms = 100;               // per block, or per piece
  std::optional<std::uint32_t> fail_at;      // the step it fails at
  std::uint32_t cause = 0;                   // and why
  std::uint32_t fail_address = 0;            // and where
  std::optional<std::uint32_t> hangs_after;  // the step after which nothing moves
};

class OurHandlerCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    board.Start();
    board.PutFindings(TopBootChip(0x200000));
    board.ticks.on_time = [this](std::uint32_t now) { Play(now); };
    // The default link: the exact one never looks for our handler.
    board.state.link.Mode = debuglink::LinkMode::kChecked;
  }

  // Takes a command the host left in the mailbox, then follows the timetable.
  void Play(std::uint32_t now) {
    const std::uint32_t word = board.Get(handler_testing::kWptr + TrapMailbox::Command);
    if (!running && (word == board::TrapCmdErase || word == board::TrapCmdProgram)) {
      running = word;
      started = now;
      base = board.Get(handler_testing::kWptr + TrapMailbox::Base);
      board.PutMailbox(TrapMailbox::Command, board::HandlerBusyWord(word));
      board.PutMailbox(TrapMailbox::Progress, 0);
      board.PutTable(trap_layout::TableState, trap_layout::StateBusy);
      return;
    }
    if (!running) return;
    std::uint32_t step = (now - started) / table.step_ms;
    if (table.hangs_after) step = std::min(step, *table.hangs_after);
    const std::uint32_t steps =
        running == board::TrapCmdErase ? program::BlocksFrom(TopBootChip(0x200000), base) : 1;
    if (table.fail_at && step >= *table.fail_at) {
      board.PutMailbox(TrapMailbox::FailAddress, table.fail_address);
      board.PutMailbox(TrapMailbox::Command, board::HandlerFailedWord(running, table.cause));
    } else if (step >= steps) {
      board.PutMailbox(TrapMailbox::Progress, steps);
      board.PutMailbox(TrapMailbox::Command, board::HandlerDoneWord(running));
    } else {
      board.PutMailbox(TrapMailbox::Progress, step);
      return;
    }
    board.PutTable(trap_layout::TableState, trap_layout::StateIdle);
    running = 0;
  }

  PlayedHandler board;
  Timetable table;
  std::uint32_t running = 0;
  std::uint32_t started = 0;
  std::uint32_t base = 0;
};

Lines EraseLines(const char* outcome) {
  return {"Init JTAG", "CPU OK",  "Trap_Wptr : 80000800", "ADRyi Sil[7FF00000] : Bekleyiniz!...",
          outcome,     kSeparator};
}

TEST_F(OurHandlerCommands, AnEraseCountsTheWindowsBlocksAndEndsDone) {
  table.step_ms = 800;
  const program::Outcome outcome = flash::EraseFlash(board.state, board.ui);
  EXPECT_TRUE(outcome.Done());
  EXPECT_EQ(board.ui.log, EraseLines("Silme Tamam   !!!"));
  // The upper megabyte of the 2 MB chip: 15 blocks of 64 KB and the four small ones.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
  for (std::uint32_t b = 0; b <= 19; ++b) expected.emplace_back(b, 19);
  EXPECT_EQ(board.ui.erase_progress, expected);
  EXPECT_EQ(outcome.blocks_total, 19u);
}

TEST_F(OurHandlerCommands, AnEraseThatFailsSaysTheHandlersCauseAndBlock) {
  table.fail_at = 3;
  table.cause = trap_layout::CauseEraseNotDone;
  table.fail_address = 0x7FF30000;
  const program::Outcome outcome = flash::EraseFlash(board.state, board.ui);
  EXPECT_EQ(board.ui.log, EraseLines("Yok "));
  EXPECT_EQ(outcome.failure, program::Failure::kHandlerFailed);
  EXPECT_EQ(outcome.value, trap_layout::CauseEraseNotDone);
  EXPECT_EQ(outcome.address, 0x7FF30000u);
}

TEST_F(OurHandlerCommands, AnEraseThatStandsStillIsGivenUpPastTheChipsOwnTime) {
  table.hangs_after = 2;
  const program::Outcome outcome = flash::EraseFlash(board.state, board.ui);
  EXPECT_EQ(outcome.failure, program::Failure::kHandlerStalled);
  // Twice the chip's 1 s, and a second more: given up at the first read past it.
  EXPECT_GT(outcome.count, 3000u);
  EXPECT_LE(outcome.count, 3000u + 2 * board::kErasePassMs);
  EXPECT_EQ(outcome.blocks_done, 2u);
  EXPECT_EQ(board.ui.log.end()[-2], "Yok ");
}

TEST_F(OurHandlerCommands, APieceThatDoesNotTakeSaysWhereAndEndsTheWrite) {
  table.fail_at = 0;
  table.cause = trap_layout::CauseWordNotTaken;
  table.fail_address = 0x7FF00010;
  program::CommandArgs args;
  args.file = "img.bin";
  auto image = std::make_shared<files::ImageBytes>();
  image->bytes.assign(8192, 0x5A);
  args.image = image;
  const program::Outcome outcome = flash::WriteFlash(board.state, board.ui, args);
  EXPECT_EQ(outcome.failure, program::Failure::kHandlerFailed);
  EXPECT_EQ(outcome.value, trap_layout::CauseWordNotTaken);
  EXPECT_EQ(outcome.address, 0x7FF00010u);
  EXPECT_EQ(outcome.pieces_sent, 1u);
  EXPECT_EQ(board.ui.log.end()[-2], "Flash Adres Yazma Hatasi       7FF00000 ACK = FA020100");
}

TEST_F(OurHandlerCommands, AWindowLargerThanTheChipIsRefusedBeforeAnythingIsSent) {
  board.PutFindings(TopBootChip(0x100000));
  board.ui.f1 = false;
  board.ui.f2 = true;
  const program::Outcome outcome = flash::EraseFlash(board.state, board.ui);
  EXPECT_EQ(outcome.failure, program::Failure::kChipSmaller);
  EXPECT_EQ(outcome.count, 0x100000u);
  EXPECT_EQ(outcome.value, 0x200000u);
  EXPECT_EQ(board.ui.log, (Lines{"Init JTAG", "CPU OK", "Trap_Wptr : 80000800", kSeparator}));
  EXPECT_EQ(board.Get(handler_testing::kWptr + TrapMailbox::Command), board::kHandlerIdle);
}

TEST_F(OurHandlerCommands, ABusyHandlerIsFoundBeforeAReadTouchesTheFlash) {
  board.PutTable(trap_layout::TableState, trap_layout::StateBusy);
  board.PutMailbox(TrapMailbox::Command, board::HandlerBusyWord(board::TrapCmdErase));
  program::CommandArgs args;
  args.file = "/nonexistent/dump.bin";
  board.boards.lpt1.ClearRecords();
  const program::Outcome outcome = flash::ReadFlash(board.state, board.ui, args);
  EXPECT_EQ(outcome.failure, program::Failure::kHandlerBusy);
  EXPECT_EQ(board.ui.log, (Lines{"Init JTAG", "CPU OK", kSeparator}));
  for (const sim::DecodedCommand& c : board.boards.lpt1.Commands())
    EXPECT_FALSE(c.address >= program::kFlashBase2Mb && c.address < 0x80000000u)
        << "a flash read at " << c.address;
}

}  // namespace
