// The write command on the simulated board: pieces, staging and mailbox traffic as the trap
// handler sees them, the flash afterwards, and every way a write must stop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "flash/flash_read.h"
#include "flash/flash_write.h"
#include "jtag/hex8.h"
#include "tests/flash/connected_rig.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using flash_testing::ConnectedRig;
using flash_testing::kBuffer;
using flash_testing::kBufferSize;
using flash_testing::kSeparator;
using flash_testing::kWordWriteBytes;
using flash_testing::kWptr;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

constexpr std::uint32_t kBase1Mb = 0x7FF00000;
constexpr std::uint32_t kSize1Mb = 0x100000;
constexpr const char* kShortReadFile = "/sys/devices/system/cpu/online";  // 4096 said, few given

Bytes Image(std::size_t size, unsigned seed = 3) {
  Bytes image(size);
  for (std::size_t i = 0; i < size; ++i)
    image[i] = static_cast<std::uint8_t>((i * 131 + seed) ^ (i >> 8));
  return image;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class WriteTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.ok()); }

  std::string File(const Bytes& content, const char* name = "image.bin") {
    const std::string path = dir.Path(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<long>(content.size()));
    return path;
  }
  static Lines Start(std::uint32_t length) {
    return {"Init JTAG", "CPU OK", "Trap_Wptr : 80000530",
            "ADR Flasha Yaz [7FF00000] LEN[" + jtag::Hex8(length) + "] : Bekleyiniz!..."};
  }
  static Lines Joined(Lines head, const Lines& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  }
  // The flash window of the 1 MB choice on the board's 2 MB chip.
  static Bytes Window(const ConnectedRig& rig, std::size_t size) {
    const auto begin = rig.boards.lpt1.Flash().begin() + kSize1Mb;
    return Bytes(begin, begin + static_cast<long>(size));
  }

  testing_support::ScratchDir dir{"zelvok-write"};
};

struct SizeCase {
  const char* name;
  std::size_t size;
  std::vector<std::uint32_t> piece_lengths;
  std::vector<std::uint32_t> staging;  // block write counts, every piece
};

class WritePrograms : public WriteTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(WritePrograms, TheFileInPiecesOf4096StagedInBlocksOf252) {
  const SizeCase& c = GetParam();
  ConnectedRig rig;
  const Bytes image = Image(c.size);
  rig.ui.open_choice = File(image);

  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui), target::CommandResult::kDone);

  EXPECT_EQ(rig.ui.log,
            Joined(Start(static_cast<std::uint32_t>(c.size)), {"Flash Yazildi  ", kSeparator}));
  std::vector<std::string> dests;
  ASSERT_EQ(rig.board().TrapCommands().size(), c.piece_lengths.size());
  for (std::size_t i = 0; i < c.piece_lengths.size(); ++i) {
    const auto& command = rig.board().TrapCommands()[i];
    const std::uint32_t dest = kBase1Mb + static_cast<std::uint32_t>(i) * kBufferSize;
    EXPECT_EQ(command.command, 0x100u);
    EXPECT_EQ(command.dest, dest);
    EXPECT_EQ(command.source, kBuffer);
    EXPECT_EQ(command.length, c.piece_lengths[i]);
    EXPECT_EQ(command.base, kBase1Mb);
    dests.push_back(jtag::Hex8(dest));
  }
  std::vector<std::uint32_t> staging;
  for (const auto& [address, count] : rig.WritesIn(kBuffer, kBuffer + kBufferSize))
    staging.push_back(count);
  EXPECT_EQ(staging, c.staging);
  EXPECT_EQ(rig.ui.address_history, dests);
  EXPECT_EQ(rig.ui.events_processed, 1 + static_cast<int>(c.piece_lengths.size()));
  EXPECT_EQ(Window(rig, c.size), image);
  EXPECT_EQ(rig.board().Flash()[kSize1Mb + c.size], 0xFF);  // nothing programmed past it
  EXPECT_TRUE(rig.board().Violations().empty());
  EXPECT_EQ(rig.state.tap.TrstLevel, 1);
}

const std::vector<std::uint32_t> kFullPiece = {252, 252, 252, 252, 252, 252, 252, 252, 252,
                                               252, 252, 252, 252, 252, 252, 252, 64};

std::vector<std::uint32_t> Concat(std::vector<std::uint32_t> a,
                                  const std::vector<std::uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A last block of 1 to 3 bytes past a whole word goes out padded: its count covers it.
INSTANTIATE_TEST_SUITE_P(
    FileSizes, WritePrograms,
    ::testing::Values(
        SizeCase{"Empty", 0, {}, {}}, SizeCase{"OneWord", 4, {4}, {4}},
        SizeCase{"OneWordAndAByte", 5, {5}, {8}}, SizeCase{"OnePiece", 4096, {4096}, kFullPiece},
        SizeCase{"PieceAndABit", 5000, {4096, 904}, Concat(kFullPiece, {252, 252, 252, 148})},
        SizeCase{"TwoPieces", 8192, {4096, 4096}, Concat(kFullPiece, kFullPiece)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteTest, TwoMegabytesWrittenReadBackEqual) {
  ConnectedRig rig;
  rig.ui.f1 = false;
  rig.ui.f2 = true;
  const Bytes image = Image(0x200000, 11);
  rig.ui.open_choice = File(image);
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui), target::CommandResult::kDone);
  EXPECT_EQ(rig.ui.log.end()[-2], "Flash Yazildi  ");
  rig.ui.save_choice = dir.Path("back.bin");
  EXPECT_EQ(flash::ReadFlash(rig.state, rig.ui), target::CommandResult::kDone);
  EXPECT_TRUE(ReadFile(dir.Path("back.bin")) == image);
  EXPECT_TRUE(rig.board().Violations().empty());
}

TEST_F(WriteTest, AFileOfExactlyTheWindowIsWritten) {
  ConnectedRig rig;
  const Bytes image = Image(kSize1Mb);
  rig.ui.open_choice = File(image);
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui), target::CommandResult::kDone);
  EXPECT_EQ(rig.board().TrapCommands().back().dest, 0x7FFFF000u);
  EXPECT_EQ(Window(rig, kSize1Mb), image);
}

TEST_F(WriteTest, AFileLongerThanTheWindowIsRefusedBeforeAnyTargetTraffic) {
  ConnectedRig rig;
  const std::string file = File(Image(kSize1Mb + 1));
  rig.ui.open_choice = file;
  rig.ui.on_log = [&rig](const std::string& line) {
    if (line == "Trap_Wptr : 80000530") rig.board().ClearRecords();
  };
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui), target::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log,
            (Lines{"Init JTAG", "CPU OK", "Trap_Wptr : 80000530",
                   "File " + file + " LEN[00100001] > Flash LEN[00100000]", kSeparator}));
  EXPECT_TRUE(rig.board().Commands().empty());
}

struct CompletionCase {
  const char* name;
  std::optional<std::uint32_t> done_at_read;
  bool done;
};

class WriteWaits : public WriteTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(WriteWaits, AtMostAThousandStatusReadsPerPiece) {
  ConnectedRig rig;
  rig.board().SetTrapCompletionRead(GetParam().done_at_read);
  rig.ui.open_choice = File(Image(100));
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui),
            GetParam().done ? target::CommandResult::kDone : target::CommandResult::kFailed);
  const Lines ending =
      GetParam().done ? Lines{"Flash Yazildi  ", kSeparator}
                      : Lines{"Flash Adres Yazma Hatasi       7FF00000 ACK = 00000100", kSeparator};
  EXPECT_EQ(rig.ui.log, Joined(Start(100), ending));
  EXPECT_EQ(rig.ReadsOf(kWptr),
            GetParam().done ? static_cast<int>(*GetParam().done_at_read) : 1000);
}

INSTANTIATE_TEST_SUITE_P(Reads, WriteWaits,
                         ::testing::Values(CompletionCase{"AtTheThousandth", 1000, true},
                                           CompletionCase{"OneTooLate", 1001, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteTest, AFailedStatusReadEndsTheWaitAtOnceWithStatusZero) {
  ConnectedRig rig;
  rig.ui.open_choice = File(Image(100));
  // After the display: five mailbox writes, then the first status read's command byte.
  rig.ui.on_events = [&rig] {
    if (rig.ui.events_processed == 2) rig.board().DropAckAt(5 * kWordWriteBytes);
  };
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui), target::CommandResult::kFailed);
  EXPECT_EQ(
      rig.ui.log,
      Joined(Start(100), {"Flash Adres Yazma Hatasi       7FF00000 ACK = 00000000", kSeparator}));
  EXPECT_EQ(rig.ReadsOf(kWptr), 1);
}

TEST_F(WriteTest, ThirdPieceNeverCompletingKeepsTheFirstTwoProgrammed) {
  ConnectedRig rig;
  const Bytes image = Image(3 * kBufferSize);
  rig.ui.open_choice = File(image);
  rig.ui.on_events = [&rig] {
    // The start line's events, then one per piece: the fourth call comes with the third piece.
    if (rig.ui.events_processed == 4) rig.board().SetTrapCompletionRead(std::nullopt);
  };
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui), target::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log,
            Joined(Start(3 * kBufferSize),
                   {"Flash Adres Yazma Hatasi       7FF02000 ACK = 00000100", kSeparator}));
  const Bytes window = Window(rig, 2 * kBufferSize);
  EXPECT_TRUE(std::equal(window.begin(), window.end(), image.begin()));
  EXPECT_EQ(rig.ui.address_history.back(), "7FF02000");
}

TEST_F(WriteTest, AFailedStagingBlockGivesNoCommandForThatPiece) {
  ConnectedRig rig;
  rig.ui.open_choice = File(Image(2 * kBufferSize));
  // The first piece's first block write: its count byte.
  rig.DropAckAfter(Start(2 * kBufferSize).back(), 0);
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui), target::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, Joined(Start(2 * kBufferSize), {"RAM Yukleme Basarisiz", kSeparator}));
  EXPECT_TRUE(rig.WritesIn(kWptr, kWptr + 20).empty());  // no mailbox word
  EXPECT_TRUE(rig.board().TrapCommands().empty());
  EXPECT_TRUE(rig.ui.address_history.empty());
}

struct MailboxCase {
  const char* name;
  int word;  // which of the five mailbox writes fails, in the order they go
  const char* line;
};

class WriteMailbox : public WriteTest, public ::testing::WithParamInterface<MailboxCase> {};

TEST_P(WriteMailbox, AFailedWordEndsTheWriteWithNothingAfterIt) {
  ConnectedRig rig;
  rig.ui.open_choice = File(Image(2 * kBufferSize));
  rig.ui.on_events = [&rig] {
    if (rig.ui.events_processed == 2)
      rig.board().DropAckAt(static_cast<std::uint64_t>(GetParam().word * kWordWriteBytes));
  };
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui), target::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, Joined(Start(2 * kBufferSize), {GetParam().line, kSeparator}));
  // No later mailbox word, and no wait that could take an old done bit for this piece.
  EXPECT_EQ(rig.WritesIn(kWptr, kWptr + 20).size(), static_cast<std::size_t>(GetParam().word + 1));
  EXPECT_EQ(rig.ReadsOf(kWptr), 0);
  EXPECT_EQ(rig.ui.address_history, Lines{"7FF00000"});
}

INSTANTIATE_TEST_SUITE_P(
    Words, WriteMailbox,
    ::testing::Values(MailboxCase{"Dest", 0, "ADR YAZILAMADI[80000534]=7FF00000"},
                      MailboxCase{"Source", 1, "ADR YAZILAMADI[80000538]=8000054C"},
                      MailboxCase{"Length", 2, "ADR YAZILAMADI[8000053C]=00001000"},
                      MailboxCase{"Base", 3, "ADR YAZILAMADI[80000540]=7FF00000"},
                      MailboxCase{"Command", 4, "ADR YAZILAMADI[80000530]=00000100"}),
    [](const auto& info) { return std::string(info.param.name); });

struct WorkspaceCase {
  const char* name;
  std::optional<std::uint32_t> wptr;  // nothing: the read fails
  Lines lines;
};

class WriteNeedsAWorkspace : public WriteTest,
                             public ::testing::WithParamInterface<WorkspaceCase> {};

TEST_P(WriteNeedsAWorkspace, AndShowsNoDialogWithoutOne) {
  const WorkspaceCase& c = GetParam();
  ConnectedRig rig;
  rig.ui.open_choice = File(Image(10));
  if (c.wptr) {
    rig.PutWord(0x80000048, *c.wptr);
  } else {
    rig.DropAckAfter("CPU OK", 0);
  }
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui), target::CommandResult::kFailed);
  Lines expected{"Init JTAG", "CPU OK"};
  expected.insert(expected.end(), c.lines.begin(), c.lines.end());
  expected.push_back(kSeparator);
  EXPECT_EQ(rig.ui.log, expected);
  EXPECT_TRUE(rig.ui.open_dialogs.empty());
  EXPECT_TRUE(rig.WritesIn(0, 0xFFFFFFFF).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pointers, WriteNeedsAWorkspace,
    ::testing::Values(WorkspaceCase{"Unreadable", std::nullopt, {"Trap_Wptr Okunamadi"}},
                      WorkspaceCase{
                          "NeverConnected", 0, {"Trap_Wptr : 00000000", "Trap_Wptr Gecersiz"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteTest, AFileThatCannotBeOpenedSendsNothingAfterTheWorkspaceRead) {
  ConnectedRig rig;
  const std::string missing = dir.Path("missing.bin");
  rig.ui.open_choice = missing;
  rig.ui.on_log = [&rig](const std::string& line) {
    if (line == "Trap_Wptr : 80000530") rig.board().ClearRecords();
  };
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui), target::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", "CPU OK", "Trap_Wptr : 80000530",
                               "File " + missing + "  fail", kSeparator}));
  EXPECT_TRUE(rig.board().Commands().empty());
  ASSERT_EQ(rig.ui.system_errors.size(), 1u);
  EXPECT_EQ(rig.ui.system_errors[0], "cannot read " + missing + ": No such file or directory");
}

TEST_F(WriteTest, AFileThatDeliversLessThanItsLengthProgramsNothingForThatPiece) {
  std::ifstream probe(kShortReadFile);
  if (!probe) GTEST_SKIP() << kShortReadFile << " is not there to read short";
  ConnectedRig rig;
  rig.ui.open_choice = kShortReadFile;
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui), target::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log.end()[-2], std::string("File ") + kShortReadFile + "  fail");
  EXPECT_TRUE(rig.WritesIn(kBuffer, kBuffer + kBufferSize).empty());
  EXPECT_TRUE(rig.board().TrapCommands().empty());
}

TEST_F(WriteTest, AFileAnotherProgramHoldsLockedForWritingIsNotRead) {
  ConnectedRig rig;
  const std::string file = File(Image(100));
  const int holder = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  rig.ui.open_choice = file;
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui), target::CommandResult::kFailed);
  ::close(holder);
  EXPECT_EQ(rig.ui.log.end()[-2], "File " + file + "  fail");
  EXPECT_EQ(rig.ui.system_errors, Lines{"cannot read " + file + ": locked by another program"});
  EXPECT_TRUE(rig.board().TrapCommands().empty());
}

TEST_F(WriteTest, ANameThatIsNoRegularFileIsNotOpenedAndNeverBlocks) {
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);  // would wait for a writer
  for (const char* name : {"fifo", "."}) {
    SCOPED_TRACE(name);
    ConnectedRig rig;
    rig.ui.open_choice = dir.Path(name);
    EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui), target::CommandResult::kFailed);
    EXPECT_EQ(rig.ui.log.end()[-2], "File " + dir.Path(name) + "  fail");
    EXPECT_TRUE(rig.board().TrapCommands().empty());
  }
}

TEST_F(WriteTest, CancelledDialogLogsTheSeparatorOnly) {
  ConnectedRig rig;
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui), target::CommandResult::kCancelled);
  EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", "CPU OK", "Trap_Wptr : 80000530", kSeparator}));
}

TEST_F(WriteTest, AsksForABinFileInTheExecutablesDirectoryAndTakesTheBaseAfterIt) {
  ConnectedRig rig;
  struct SwitchingUi : testing_support::FakeUi {
    std::optional<std::string> ChooseOpenFile(const target::FileDialogDescription& d) override {
      f1 = false;  // the user switches to 2 MB while the dialog is open
      f2 = true;
      return FakeUi::ChooseOpenFile(d);
    }
  } ui;
  ui.open_choice = File(Image(10));
  EXPECT_EQ(flash::WriteFlash(rig.state, ui), target::CommandResult::kDone);
  ASSERT_EQ(ui.open_dialogs.size(), 1u);
  const auto& dialog = ui.open_dialogs[0];
  ASSERT_EQ(dialog.filters.size(), 2u);
  EXPECT_EQ(dialog.filters[0].pattern, "*.bin");
  EXPECT_EQ(dialog.filters[1].name, "All files (*.*)");
  EXPECT_EQ(dialog.default_extension, "bin");
  EXPECT_EQ(dialog.initial_directory, target::ExecutableDirectory());
  EXPECT_EQ(ui.log[3], "ADR Flasha Yaz [7FE00000] LEN[0000000A] : Bekleyiniz!...");
  EXPECT_EQ(rig.board().TrapCommands()[0].base, 0x7FE00000u);
}

}  // namespace
