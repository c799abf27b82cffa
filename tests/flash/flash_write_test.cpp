// The write command on the simulated board: pieces, staging and mailbox traffic as the trap
// handler sees them, the flash afterwards, and every way a write must stop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "files/executable_directory.h"
#include "flash/flash_read.h"
#include "flash/flash_verify.h"
#include "flash/flash_write.h"
#include "jtag/hex8.h"
#include "tests/flash/connected_rig.h"
#include "tests/support/file_bytes.h"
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
using testing_support::ReadFile;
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
    return {"Init JTAG", "CPU OK", "Trap_Wptr : " + jtag::Hex8(kWptr),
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

  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result, program::CommandResult::kDone);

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
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result, program::CommandResult::kDone);
  EXPECT_EQ(rig.ui.log.end()[-2], "Flash Yazildi  ");
  rig.ui.save_choice = dir.Path("back.bin");
  EXPECT_EQ(flash::ReadFlash(rig.state, rig.ui).result, program::CommandResult::kDone);
  EXPECT_TRUE(ReadFile(dir.Path("back.bin")) == image);
  EXPECT_TRUE(rig.board().Violations().empty());
}

TEST_F(WriteTest, AFileOfExactlyTheWindowIsWritten) {
  ConnectedRig rig;
  const Bytes image = Image(kSize1Mb);
  rig.ui.open_choice = File(image);
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result, program::CommandResult::kDone);
  EXPECT_EQ(rig.board().TrapCommands().back().dest, 0x7FFFF000u);
  EXPECT_EQ(Window(rig, kSize1Mb), image);
}

TEST_F(WriteTest, AFileLongerThanTheWindowIsRefusedBeforeAnyTargetTraffic) {
  ConnectedRig rig;
  const std::string file = File(Image(kSize1Mb + 1));
  rig.ui.open_choice = file;
  rig.ui.on_log = [&rig](const std::string& line) {
    if (line == "Trap_Wptr : " + jtag::Hex8(kWptr)) rig.board().ClearRecords();
  };
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log,
            (Lines{"Init JTAG", "CPU OK", "Trap_Wptr : " + jtag::Hex8(kWptr),
                   "File " + file + " LEN[00100001] > Flash LEN[00100000]", kSeparator}));
  EXPECT_TRUE(rig.board().Commands().empty());
}

// An image of `pieces`, each 4096 bytes but the last of `last` bytes: true pieces are all
// 0xFF, the others data.
Bytes PiecedImage(const std::vector<bool>& erased, std::size_t last) {
  Bytes image;
  for (std::size_t i = 0; i < erased.size(); ++i) {
    const std::size_t size = i + 1 == erased.size() ? last : kBufferSize;
    const Bytes piece = erased[i] ? Bytes(size, 0xFF) : Image(size, static_cast<unsigned>(i));
    image.insert(image.end(), piece.begin(), piece.end());
  }
  return image;
}

struct SkipCase {
  const char* name;
  std::vector<bool> erased;         // per piece
  std::size_t last;                 // length of the last piece
  std::vector<std::uint32_t> sent;  // the pieces the trap is given, by index
};

class WriteSkips : public WriteTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(WriteSkips, PiecesThatAreAllErasedWhenAskedAndSendsTheOthersAsEver) {
  const SkipCase& c = GetParam();
  const Bytes image = PiecedImage(c.erased, c.last);
  const std::string file = File(image);
  for (const bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skipping" : "sending every piece");
    ConnectedRig rig;
    program::CommandArgs args;
    args.file = file;
    args.skip_erased_pieces = skip;
    const program::Outcome outcome = flash::WriteFlash(rig.state, rig.ui, args);
    EXPECT_EQ(outcome.result, program::CommandResult::kDone);
    EXPECT_EQ(rig.ui.log.end()[-2], "Flash Yazildi  ");
    std::vector<std::uint32_t> sent;
    for (const auto& command : rig.board().TrapCommands()) {
      sent.push_back((command.dest - kBase1Mb) / kBufferSize);
      EXPECT_EQ(command.length, (command.dest - kBase1Mb) / kBufferSize + 1 == c.erased.size()
                                    ? c.last
                                    : kBufferSize);
    }
    std::vector<std::uint32_t> every(c.erased.size());
    for (std::uint32_t i = 0; i < every.size(); ++i) every[i] = i;
    EXPECT_EQ(sent, skip ? c.sent : every);
    EXPECT_EQ(outcome.pieces, c.erased.size());
    EXPECT_EQ(outcome.pieces_skipped, skip ? c.erased.size() - c.sent.size() : 0u);
    // On an erased chip the flash holds the image whether a piece of 0xFF went out or not.
    EXPECT_EQ(Window(rig, image.size()), image);
    EXPECT_TRUE(rig.board().Violations().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Images, WriteSkips,
    ::testing::Values(SkipCase{"NoErasedPiece", {false, false}, 100, {0, 1}},
                      SkipCase{"HalfErased", {false, true, false, true}, 4096, {0, 2}},
                      SkipCase{"AShortErasedTail", {false, true}, 1000, {0}},
                      SkipCase{"AllErased", {true, true, true}, 4096, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LookCase {
  const char* name;
  std::vector<bool> erased;  // per piece, as in SkipCase
  std::size_t last;          // length of the last piece
  bool skip;
  std::uint32_t cleared;                    // window offset where the flash holds 00
  std::optional<std::uint32_t> refused_at;  // window offset of the refusal; nothing: written
};

class WriteLooksFirst : public WriteTest, public ::testing::WithParamInterface<LookCase> {};

// The look before the first piece: where the first and the last piece to be sent begin, as
// the skip rule sends them, and nowhere else.
TEST_P(WriteLooksFirst, WhereTheFirstAndTheLastPieceSentBegin) {
  const LookCase& c = GetParam();
  const Bytes image = PiecedImage(c.erased, c.last);
  ConnectedRig rig;
  Bytes flash(rig.board().Flash().size(), 0xFF);
  flash[kSize1Mb + c.cleared] = 0x00;
  rig.board().SetFlashImage(flash);
  program::CommandArgs args;
  args.file = File(image);
  args.skip_erased_pieces = c.skip;
  args.check_erased = true;
  const program::Outcome outcome = flash::WriteFlash(rig.state, rig.ui, args);
  if (!c.refused_at) {
    EXPECT_TRUE(outcome.Done()) << rig.ui.log.end()[-2];
    return;
  }
  EXPECT_EQ(outcome.failure, program::Failure::kNotErased);
  EXPECT_EQ(outcome.address, kBase1Mb + *c.refused_at);
  EXPECT_EQ(rig.ui.log.end()[-2],
            "Flash Silinmemis [" + jtag::Hex8(kBase1Mb + *c.refused_at) + "]");
  EXPECT_TRUE(rig.board().TrapCommands().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Images, WriteLooksFirst,
    ::testing::Values(
        LookCase{
            "EveryPieceSentTheLastLookedAt", {false, false, false}, 4096, false, 0x200A, 0x200A},
        // Without the skip a piece of 0xFF is sent like any other, and needs every bit set.
        LookCase{
            "EveryPieceSentAnErasedFirstLookedAt", {true, false, false}, 4096, false, 0x10, 0x10},
        LookCase{"EveryPieceSentAnErasedLastLookedAt",
                 {false, false, true},
                 4096,
                 false,
                 0x2010,
                 0x2010},
        LookCase{
            "SkippingTheFirstPieceSentLookedAt", {true, false, false}, 4096, true, 0x1005, 0x1005},
        LookCase{
            "SkippingAPieceLeftOutIsNoBar", {true, false, false}, 4096, true, 0x10, std::nullopt},
        // The last piece is one byte: the look compares that byte alone.
        LookCase{"APieceAndAByte", {false, false}, 1, true, 0x1800, std::nullopt},
        LookCase{"APieceAndAByteItsByteLookedAt", {false, false}, 1, true, 0x1000, 0x1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteTest, APieceWithOneByteThatIsNotFFIsSent) {
  Bytes image(2 * kBufferSize, 0xFF);
  image[kBufferSize + 4095] = 0xFE;
  ConnectedRig rig;
  program::CommandArgs args;
  args.file = File(image);
  args.skip_erased_pieces = true;
  EXPECT_TRUE(flash::WriteFlash(rig.state, rig.ui, args).Done());
  ASSERT_EQ(rig.board().TrapCommands().size(), 1u);
  EXPECT_EQ(rig.board().TrapCommands()[0].dest, kBase1Mb + kBufferSize);
}

TEST_F(WriteTest, APieceCountsAsDoneWhenItsCompletionCame) {
  ConnectedRig rig;
  rig.ui.open_choice = File(Image(10000));
  rig.ui.on_events = [&rig] {
    // At each piece's display, before its command: the piece before it is reported, this not.
    const std::size_t commanded = rig.board().TrapCommands().size();
    EXPECT_EQ(rig.ui.progress.size(), commanded);
  };
  EXPECT_TRUE(flash::WriteFlash(rig.state, rig.ui).Done());
  using Progress = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  EXPECT_EQ(rig.ui.progress, (Progress{{4096, 10000}, {8192, 10000}, {10000, 10000}}));
}

struct WriteStopCase {
  const char* name;
  std::size_t stop_after;  // pieces commanded when the stop is asked
  std::uint32_t address;   // the piece the write was at: below it, the pieces are through
  program::StopPoint point;
};

class WriteThatIsStopped : public WriteTest, public ::testing::WithParamInterface<WriteStopCase> {};

// A stop is taken at the next safe point: before a piece, or between two status reads of the
// piece commanded last, which the trap may then still be programming.
TEST_P(WriteThatIsStopped, EndsBeforeAPieceOrInTheWaitOfTheOneItCommanded) {
  const WriteStopCase& c = GetParam();
  ConnectedRig rig;
  const Bytes image = Image(3 * kBufferSize);
  rig.ui.open_choice = File(image);
  rig.ui.stop = [&rig, &c] { return rig.board().TrapCommands().size() >= c.stop_after; };
  const program::Outcome outcome = flash::WriteFlash(rig.state, rig.ui);
  EXPECT_EQ(outcome.result, program::CommandResult::kStopped);
  EXPECT_EQ(outcome.address, c.address);
  EXPECT_EQ(outcome.count, c.address - kBase1Mb);
  EXPECT_EQ(outcome.stop_point, c.point);
  EXPECT_EQ(rig.ui.log, Joined(Start(3 * kBufferSize), {kSeparator}));
  EXPECT_EQ(rig.board().TrapCommands().size(), c.stop_after);
  // Nothing of the next piece reached the board: not even its staging.
  EXPECT_EQ(rig.WritesIn(kBuffer, kBuffer + kBufferSize).size(), 17 * c.stop_after);
  const Bytes done = Window(rig, c.address - kBase1Mb);
  EXPECT_TRUE(std::equal(done.begin(), done.end(), image.begin()));
  EXPECT_TRUE(rig.board().Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, WriteThatIsStopped,
    ::testing::Values(WriteStopCase{"BeforeTheFirst", 0, kBase1Mb, program::StopPoint::kQuiet},
                      WriteStopCase{"InTheFirstsWait", 1, kBase1Mb, program::StopPoint::kTrapBusy},
                      WriteStopCase{"InTheSecondsWait", 2, kBase1Mb + 0x1000,
                                    program::StopPoint::kTrapBusy}),
    [](const auto& info) { return std::string(info.param.name); });

struct CompletionCase {
  const char* name;
  void (*fault)(sim::Board&);
  const char* ending;  // the last line before the separator
};

class WriteWaits : public WriteTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(WriteWaits, AtMostAThousandStatusReadsPerPiece) {
  ConnectedRig rig;
  GetParam().fault(rig.board());
  rig.ui.open_choice = File(Image(100));
  const bool done = std::string(GetParam().ending) == "Flash Yazildi  ";
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result,
            done ? program::CommandResult::kDone : program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, Joined(Start(100), {GetParam().ending, kSeparator}));
  if (done) {
    EXPECT_GE(rig.ReadsOf(kWptr), 1);
    EXPECT_LE(rig.ReadsOf(kWptr), 1000);
  } else {
    EXPECT_EQ(rig.ReadsOf(kWptr), 1000);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, WriteWaits,
    ::testing::Values(
        CompletionCase{"WithinTheWait", [](sim::Board&) {}, "Flash Yazildi  "},
        // The handler never writes the command word again: it still holds the command.
        CompletionCase{"ByAHungHandler", [](sim::Board& b) { b.SetFreezeOnCommand(true); },
                       "Flash Adres Yazma Hatasi       7FF00000 ACK = 00000100"},
        // The handler gives up on the word and says so with bit 0 clear: no completion.
        CompletionCase{"OfACellThatNeverPrograms",
                       [](sim::Board& b) { b.SetStuckFlashCell(0x7FF00010); },
                       "Flash Adres Yazma Hatasi       7FF00000 ACK = FA020100"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteTest, AFailedStatusReadEndsTheWaitAtOnceWithStatusZero) {
  ConnectedRig rig;
  rig.ui.open_choice = File(Image(100));
  // After the display: five mailbox writes, then the first status read's command byte.
  rig.ui.on_events = [&rig] {
    if (rig.ui.events_processed == 2) rig.board().DropAckAt(5 * kWordWriteBytes);
  };
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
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
    if (rig.ui.events_processed == 4) rig.board().SetFreezeOnCommand(true);
  };
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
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
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, Joined(Start(2 * kBufferSize), {"RAM Yukleme Basarisiz", kSeparator}));
  EXPECT_TRUE(rig.WritesIn(kWptr, kWptr + 20).empty());  // no mailbox word
  EXPECT_TRUE(rig.board().TrapCommands().empty());
  EXPECT_TRUE(rig.ui.address_history.empty());
}

struct MailboxCase {
  const char* name;
  int word;              // which of the five mailbox writes fails, in the order they go
  std::uint32_t offset;  // its offset in the mailbox
  std::uint32_t value;   // what it was to hold
};

class WriteMailbox : public WriteTest, public ::testing::WithParamInterface<MailboxCase> {};

TEST_P(WriteMailbox, AFailedWordEndsTheWriteWithNothingAfterIt) {
  ConnectedRig rig;
  rig.ui.open_choice = File(Image(2 * kBufferSize));
  rig.ui.on_events = [&rig] {
    if (rig.ui.events_processed == 2)
      rig.board().DropAckAt(static_cast<std::uint64_t>(GetParam().word * kWordWriteBytes));
  };
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  const std::string line = "ADR YAZILAMADI[" + jtag::Hex8(kWptr + GetParam().offset) +
                           "]=" + jtag::Hex8(GetParam().value);
  EXPECT_EQ(rig.ui.log, Joined(Start(2 * kBufferSize), {line, kSeparator}));
  // No later mailbox word, and no wait that could take an old done bit for this piece.
  EXPECT_EQ(rig.WritesIn(kWptr, kWptr + 20).size(), static_cast<std::size_t>(GetParam().word + 1));
  EXPECT_EQ(rig.ReadsOf(kWptr), 0);
  EXPECT_EQ(rig.ui.address_history, Lines{"7FF00000"});
}

INSTANTIATE_TEST_SUITE_P(Words, WriteMailbox,
                         ::testing::Values(MailboxCase{"Dest", 0, 4, 0x7FF00000},
                                           MailboxCase{"Source", 1, 8, kBuffer},
                                           MailboxCase{"Length", 2, 12, 0x1000},
                                           MailboxCase{"Base", 3, 16, 0x7FF00000},
                                           MailboxCase{"Command", 4, 0, 0x100}),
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
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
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
    if (line == "Trap_Wptr : " + jtag::Hex8(kWptr)) rig.board().ClearRecords();
  };
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", "CPU OK", "Trap_Wptr : " + jtag::Hex8(kWptr),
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
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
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
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  ::close(holder);
  EXPECT_EQ(rig.ui.log.end()[-2], "File " + file + "  fail");
  EXPECT_EQ(rig.ui.system_errors, Lines{"cannot read " + file + ": locked by another program"});
  EXPECT_TRUE(rig.board().TrapCommands().empty());
}

// Write and verify take a shared lock: a program that only reads the image is welcome.
TEST_F(WriteTest, AFileAnotherProgramOnlyReadsIsWrittenAndVerified) {
  ConnectedRig rig;
  const std::string file = File(Image(100));
  const int reader = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::flock(reader, LOCK_SH), 0);
  program::CommandArgs args;
  args.file = file;
  EXPECT_TRUE(flash::WriteFlash(rig.state, rig.ui, args).Done()) << rig.ui.log.end()[-2];
  EXPECT_TRUE(flash::VerifyFlash(rig.state, rig.ui, args).Done()) << rig.ui.log.end()[-2];
  ::close(reader);
}

TEST_F(WriteTest, ANameThatIsNoRegularFileIsNotOpenedAndNeverBlocks) {
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);  // would wait for a writer
  for (const char* name : {"fifo", "."}) {
    SCOPED_TRACE(name);
    ConnectedRig rig;
    rig.ui.open_choice = dir.Path(name);
    EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
    EXPECT_EQ(rig.ui.log.end()[-2], "File " + dir.Path(name) + "  fail");
    EXPECT_TRUE(rig.board().TrapCommands().empty());
  }
}

TEST_F(WriteTest, CancelledDialogLogsTheSeparatorOnly) {
  ConnectedRig rig;
  EXPECT_EQ(flash::WriteFlash(rig.state, rig.ui).result, program::CommandResult::kCancelled);
  EXPECT_EQ(rig.ui.log,
            (Lines{"Init JTAG", "CPU OK", "Trap_Wptr : " + jtag::Hex8(kWptr), kSeparator}));
}

TEST_F(WriteTest, AsksForABinFileInTheExecutablesDirectoryAndTakesTheBaseAfterIt) {
  ConnectedRig rig;
  struct SwitchingUi : testing_support::FakeUi {
    std::optional<std::string> ChooseOpenFile(const program::FileDialogDescription& d) override {
      f1 = false;  // the user switches to 2 MB while the dialog is open
      f2 = true;
      return FakeUi::ChooseOpenFile(d);
    }
  } ui;
  ui.open_choice = File(Image(10));
  EXPECT_EQ(flash::WriteFlash(rig.state, ui).result, program::CommandResult::kDone);
  ASSERT_EQ(ui.open_dialogs.size(), 1u);
  const auto& dialog = ui.open_dialogs[0];
  ASSERT_EQ(dialog.filters.size(), 2u);
  EXPECT_EQ(dialog.filters[0].pattern, "*.bin");
  EXPECT_EQ(dialog.filters[1].name, "All files (*.*)");
  EXPECT_EQ(dialog.default_extension, "bin");
  EXPECT_EQ(dialog.initial_directory, files::ExecutableDirectory());
  EXPECT_EQ(ui.log[3], "ADR Flasha Yaz [7FE00000] LEN[0000000A] : Bekleyiniz!...");
  EXPECT_EQ(rig.board().TrapCommands()[0].base, 0x7FE00000u);
}

}  // namespace
