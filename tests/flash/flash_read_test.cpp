// The read command on the simulated board: the image, the display, and every way it can fail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "files/executable_directory.h"
#include "flash/flash_read.h"
#include "flash/flash_verify.h"
#include "jtag/hex8.h"
#include "program/command_guard.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sim_rig.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing_support::ReadFile;
using Lines = std::vector<std::string>;
using testing_support::SimRig;

class ReadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch.ok()); }

  // Nothing but the chosen file in the directory: no temporary left behind.
  std::vector<fs::path> DirectoryContents() const {
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    return names;
  }

  testing_support::ScratchDir scratch{"zelvok-read"};
  const fs::path& dir = scratch.path();
  const fs::path out = dir / "dump.bin";
};

struct ImageCase {
  const char* name;
  sim::ReplyBlock block;
  bool two_mb;
  int block_reads;
  const char* first_display;
  const char* last_display;
};

class ReadImage : public ReadTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ReadImage, FileIsTheFlashByteForByte) {
  const auto& c = GetParam();
  SimRig rig;
  rig.board().SetReplyBlock(c.block);
  rig.ui.f1 = !c.two_mb;
  rig.ui.f2 = c.two_mb;
  rig.ui.save_choice = out.string();
  rig.board().ClearRecords();

  EXPECT_EQ(flash::ReadFlash(rig.state, rig.ui).result, program::CommandResult::kDone);

  const std::uint32_t base = c.two_mb ? 0x7FE00000 : 0x7FF00000;
  const std::uint32_t size = c.two_mb ? 0x200000 : 0x100000;
  const Bytes image = ReadFile(out);
  ASSERT_EQ(image.size(), size);
  const Bytes& flash = rig.board().Flash();
  const std::size_t skip = flash.size() - size;  // a 1 MB window is the top of a 2 MB chip
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + static_cast<long>(skip)));

  EXPECT_EQ(rig.BlockReads(), 1 + c.block_reads);  // the CPU check, then the window
  ASSERT_FALSE(rig.ui.address_history.empty());
  EXPECT_EQ(rig.ui.address_history.front(), c.first_display);
  EXPECT_EQ(rig.ui.address_history.back(), c.last_display);
  EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", "CPU OK",
                               "ADR Oku [" + jtag::Hex8(base) + "]:LEN[" + jtag::Hex8(size) + "]",
                               "ADR Okundu", "---------------------"}));
  EXPECT_EQ(DirectoryContents(), std::vector<fs::path>{"dump.bin"});
}

INSTANTIATE_TEST_SUITE_P(
    BlocksAndCapacities, ReadImage,
    ::testing::Values(
        ImageCase{"Block256OneMb", sim::ReplyBlock::k256, false, 4096, "7FF00F00", "7FFFFF00"},
        ImageCase{"Block256TwoMb", sim::ReplyBlock::k256, true, 8192, "7FE00F00", "7FFFFE00"},
        ImageCase{"Block252OneMb", sim::ReplyBlock::k252, false, 4162, "7FF004EC", "7FFFFF00"},
        ImageCase{"Block252TwoMb", sim::ReplyBlock::k252, true, 8323, "7FE004EC", "7FFFFE00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadTest, AsksForABinFileInTheExecutablesDirectory) {
  SimRig rig;
  rig.ui.save_choice = std::nullopt;
  flash::ReadFlash(rig.state, rig.ui);
  ASSERT_EQ(rig.ui.save_dialogs.size(), 1u);
  const auto& dialog = rig.ui.save_dialogs[0];
  ASSERT_EQ(dialog.filters.size(), 2u);
  EXPECT_EQ(dialog.filters[0].name, "BIN files (*.bin)");
  EXPECT_EQ(dialog.filters[0].pattern, "*.bin");
  EXPECT_EQ(dialog.filters[1].name, "All files (*.*)");
  EXPECT_EQ(dialog.filters[1].pattern, "*.*");
  EXPECT_EQ(dialog.default_extension, "bin");
  EXPECT_EQ(dialog.initial_directory, files::ExecutableDirectory());
  EXPECT_EQ(dialog.initial_directory.back(), '/');
}

TEST_F(ReadTest, CancelledDialogLogsOnlyTheCheckAndTheSeparator) {
  SimRig rig;
  EXPECT_EQ(flash::ReadFlash(rig.state, rig.ui).result, program::CommandResult::kCancelled);
  EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", "CPU OK", "---------------------"}));
  EXPECT_TRUE(rig.ui.address_history.empty());
}

TEST_F(ReadTest, NoCpuEndsBeforeTheDialog) {
  SimRig rig;
  rig.board().SetTdoFault(sim::TdoFault::kStuckLow);
  rig.ui.save_choice = out.string();
  EXPECT_EQ(flash::ReadFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", "CPU Yok ", "---------------------"}));
  EXPECT_TRUE(rig.ui.save_dialogs.empty());
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ReadTest, AppendsBelowWhatTheLogHolds) {
  SimRig rig;
  rig.ui.log = {"help"};
  flash::ReadFlash(rig.state, rig.ui);
  EXPECT_EQ(rig.ui.log.front(), "help");
  EXPECT_EQ(rig.ui.clears, 0);
}

struct StopCase {
  const char* name;
  int events_before_fault;  // ProcessPendingEvents calls before the board fails
  const char* failure_line;
  const char* last_display;  // nullptr: none shown
};

class ReadThatStops : public ReadTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ReadThatStops, NamesTheAddressAndLeavesAnExistingFileAlone) {
  const auto& c = GetParam();
  { std::ofstream(out, std::ios::binary) << "old image"; }
  SimRig rig;
  rig.ui.save_choice = out.string();
  rig.ui.on_events = [&] {
    if (rig.ui.events_processed == c.events_before_fault) rig.board().CutReplyAfter(100);
  };
  EXPECT_EQ(flash::ReadFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
  EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", "CPU OK", "ADR Oku [7FF00000]:LEN[00100000]",
                               c.failure_line, "---------------------"}));
  if (c.last_display) {
    ASSERT_FALSE(rig.ui.address_history.empty());
    EXPECT_EQ(rig.ui.address_history.back(), c.last_display);
  }
  EXPECT_EQ(ReadFile(out), (Bytes{'o', 'l', 'd', ' ', 'i', 'm', 'a', 'g', 'e'}));
  EXPECT_EQ(DirectoryContents(), std::vector<fs::path>{"dump.bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Where, ReadThatStops,
    ::testing::Values(
        // The first block fails: offset 0 is divisible by 15, so the display shows FlashBase.
        StopCase{"FirstBlock", 1, "ADR Okunamadi[7FF00000]", "7FF00000"},
        // Ten refreshes of 15 blocks in: 150 blocks of 256 bytes were read whole.
        StopCase{"HalfWay", 11, "ADR Okunamadi[7FF09600]", "7FF09600"}),
    [](const auto& info) { return std::string(info.param.name); });

struct StopAskedCase {
  const char* name;
  program::Outcome (*command)(program::ProgramState&, program::UserInterface&,
                              const program::CommandArgs&);
  const char* start_line;
};

class AReadLoopAskedToStop : public ReadTest,
                             public ::testing::WithParamInterface<StopAskedCase> {};

// Between two block reads the link is idle: the loop ends there, never inside a reply.
TEST_P(AReadLoopAskedToStop, EndsBetweenBlocksAndLeavesTheFileAlone) {
  const StopAskedCase& c = GetParam();
  { std::ofstream(out, std::ios::binary) << "old image"; }
  SimRig rig;
  rig.board().SetFlashImage(Bytes(0x200000, 0xFF));  // verify and blank check find no fault
  constexpr std::size_t kBlocksBeforeStop = 10;
  rig.ui.stop = [&rig] { return rig.ui.progress.size() == kBlocksBeforeStop; };
  program::CommandArgs args;
  args.file = out.string();
  const program::Outcome outcome = c.command(rig.state, rig.ui, args);
  EXPECT_EQ(outcome.result, program::CommandResult::kStopped);
  EXPECT_EQ(outcome.address, 0x7FF00000 + kBlocksBeforeStop * 256);
  EXPECT_EQ(outcome.count, kBlocksBeforeStop * 256);
  EXPECT_EQ(rig.ui.log, (Lines{"Init JTAG", "CPU OK", c.start_line, "---------------------"}));
  EXPECT_EQ(rig.BlockReads(), 1 + static_cast<int>(kBlocksBeforeStop));  // the CPU check first
  EXPECT_EQ(ReadFile(out), (Bytes{'o', 'l', 'd', ' ', 'i', 'm', 'a', 'g', 'e'}));
  EXPECT_EQ(DirectoryContents(), std::vector<fs::path>{"dump.bin"});
}

INSTANTIATE_TEST_SUITE_P(Commands, AReadLoopAskedToStop,
                         ::testing::Values(StopAskedCase{"Read", &flash::ReadFlash,
                                                         "ADR Oku [7FF00000]:LEN[00100000]"},
                                           StopAskedCase{"BlankCheck", &flash::BlankCheckFlash,
                                                         "Blank [7FF00000]:LEN[00100000]"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ProgressCase {
  const char* name;
  program::Outcome (*command)(program::ProgramState&, program::UserInterface&,
                              const program::CommandArgs&);
  sim::ReplyBlock block;
  std::uint64_t total;  // the bytes the command reads: the window, or the image's length
};

class AReadLoopsProgress : public ReadTest, public ::testing::WithParamInterface<ProgressCase> {};

// The front end learns that a read came to its end: the last report is the total, whatever
// block size overshot it.
TEST_P(AReadLoopsProgress, EndsAtItsTotal) {
  const ProgressCase& c = GetParam();
  SimRig rig;
  rig.board().SetFlashImage(Bytes(0x200000, 0xFF));  // verify and blank check find no fault
  rig.board().SetReplyBlock(c.block);
  { std::ofstream(dir / "image.bin", std::ios::binary) << std::string(c.total, '\xFF'); }
  program::CommandArgs args;
  args.file = c.command == &flash::ReadFlash ? out.string() : (dir / "image.bin").string();
  EXPECT_TRUE(c.command(rig.state, rig.ui, args).Done()) << rig.ui.log.back();
  ASSERT_FALSE(rig.ui.progress.empty());
  EXPECT_EQ(rig.ui.progress.back(), std::make_pair(c.total, c.total));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AReadLoopsProgress,
    ::testing::Values(
        ProgressCase{"Read", &flash::ReadFlash, sim::ReplyBlock::k256, 0x100000},
        ProgressCase{"ReadOvershooting", &flash::ReadFlash, sim::ReplyBlock::k252, 0x100000},
        ProgressCase{"Verify", &flash::VerifyFlash, sim::ReplyBlock::k256, 10000},
        ProgressCase{"VerifyOvershooting", &flash::VerifyFlash, sim::ReplyBlock::k252, 10000},
        ProgressCase{"BlankCheck", &flash::BlankCheckFlash, sim::ReplyBlock::k256, 0x100000},
        ProgressCase{"BlankCheckOvershooting", &flash::BlankCheckFlash, sim::ReplyBlock::k252,
                     0x100000}),
    [](const auto& info) { return std::string(info.param.name); });

// A front end that throws from inside a read: while the board is read, or as the complete dump
// gets its temporary name.
class ThrowingUi final : public testing_support::FakeUi {
 public:
  bool throw_in_events = false;
  bool throw_on_name = false;
  void ProcessPendingEvents() override {
    FakeUi::ProcessPendingEvents();
    if (throw_in_events && events_processed > 3) throw std::runtime_error("the window went away");
  }
  void HoldTemporaryFile(const std::string& path) override {
    FakeUi::HoldTemporaryFile(path);
    if (throw_on_name && !path.empty()) throw std::runtime_error("no room for the name");
  }
};

// The command guard turns the throw into a failure, and what the read held goes with it: the
// old dump stays, and no temporary file is left, named or not.
TEST_F(ReadTest, AThrowInsideTheReadLeavesTheOldDumpAndNoTemporary) {
  for (const bool on_name : {false, true}) {
    SCOPED_TRACE(on_name ? "as the temporary is named" : "while the board is read");
    { std::ofstream(out, std::ios::binary) << "old image"; }
    testing_support::SimRig rig;
    ThrowingUi ui;
    ui.throw_in_events = !on_name;
    ui.throw_on_name = on_name;
    program::CommandArgs args;
    args.file = out.string();
    const program::Outcome outcome =
        program::RunGuarded(ui, [&] { return flash::ReadFlash(rig.state, ui, args); });
    EXPECT_EQ(outcome.failure, program::Failure::kInternalError);
    EXPECT_EQ(ui.log.back(), "---------------------");
    EXPECT_EQ(ReadFile(out), (Bytes{'o', 'l', 'd', ' ', 'i', 'm', 'a', 'g', 'e'}));
    EXPECT_EQ(DirectoryContents(), std::vector<fs::path>{"dump.bin"});
    // The front end was told the name is gone as soon as it was: it has nothing to remove.
    if (on_name) {
      ASSERT_EQ(ui.temporary_files.size(), 2u);
      EXPECT_EQ(ui.temporary_files.back(), "");
    }
  }
}

// A 1 MB chip whose A20 the board does not decode fills a 2 MB window twice over.
TEST_F(ReadTest, SaysWhenTheTwoHalvesOfATwoMbWindowAreTheSame) {
  for (const sim::FlashLayout layout : {sim::FlashLayout::k1MbSeenTwice, sim::FlashLayout::k2Mb}) {
    sim::BoardConfig config;
    config.flash_layout = layout;
    SimRig rig(config);
    rig.ui.f1 = false;
    rig.ui.f2 = true;
    rig.ui.save_choice = out.string();
    const program::Outcome outcome = flash::ReadFlash(rig.state, rig.ui);
    EXPECT_TRUE(outcome.Done());
    EXPECT_EQ(outcome.mirrored_halves, layout == sim::FlashLayout::k1MbSeenTwice);
    EXPECT_EQ(fs::file_size(out), 0x200000u);  // written all the same
  }
}

TEST_F(ReadTest, ADeviceOrAPipeTakesTheDumpStraightWithoutATemporaryFile) {
  SimRig rig;
  rig.ui.save_choice = "/dev/null";
  EXPECT_TRUE(flash::ReadFlash(rig.state, rig.ui).Done());
  EXPECT_TRUE(rig.ui.temporary_files.empty());  // nothing ever to remove

  // A pipe with a reader: the whole image comes out of it.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  rig.ui.save_choice = "/proc/self/fd/" + std::to_string(pipe_ends[1]);
  Bytes read_back;
  std::thread reader([&] {
    std::uint8_t chunk[65536];
    for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;)
      read_back.insert(read_back.end(), chunk, chunk + n);
  });
  const bool done = flash::ReadFlash(rig.state, rig.ui).Done();
  ::close(pipe_ends[1]);
  reader.join();
  ::close(pipe_ends[0]);
  EXPECT_TRUE(done);
  const auto begin = rig.board().Flash().begin() + 0x100000;
  EXPECT_EQ(read_back, Bytes(begin, begin + 0x100000));
  EXPECT_TRUE(DirectoryContents().empty());
}

// While the board is read the temporary file has no name, so that a killed program leaves
// nothing; it gets one only, complete, for the moment of the rename, and the front end is told.
TEST_F(ReadTest, TellsTheFrontEndTheTemporaryFilesNameForAsLongAsItHasOne) {
  SimRig rig;
  rig.ui.save_choice = out.string();
  std::vector<std::vector<fs::path>> seen_while_reading;
  rig.ui.on_events = [&] { seen_while_reading.push_back(DirectoryContents()); };
  EXPECT_TRUE(flash::ReadFlash(rig.state, rig.ui).Done());
  ASSERT_FALSE(seen_while_reading.empty());
  for (const auto& seen : seen_while_reading) EXPECT_TRUE(seen.empty());
  ASSERT_EQ(rig.ui.temporary_files.size(), 2u);
  const fs::path held = rig.ui.temporary_files[0];
  EXPECT_EQ(held.parent_path(), dir);
  EXPECT_EQ(held.filename().string().rfind(".zj-", 0), 0u);
  EXPECT_EQ(rig.ui.temporary_files[1], "");
  EXPECT_EQ(DirectoryContents(), std::vector<fs::path>{"dump.bin"});
}

// A destination that cannot take the dump is found before the board is read: a 2 MB read
// takes minutes on a real port. A directory never receives a dump, nor a pipe no one reads.
TEST_F(ReadTest, ADestinationThatCannotTakeTheDumpFailsBeforeAnyFlashRead) {
  fs::create_directory(dir / "a-directory");
  ASSERT_EQ(::mkfifo((dir / "a-fifo").c_str(), 0600), 0);
  fs::create_symlink("nowhere/dump.bin", dir / "dangling");
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {{"no-such-dir/dump.bin", "No such file or directory"},
               {"a-directory", "not a regular file, character device or pipe"},
               {"a-fifo", "no program reads from this pipe"},
               {"dangling", "No such file or directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimRig rig;
    const std::string name = (dir / c.name).string();
    rig.ui.save_choice = name;
    EXPECT_EQ(flash::ReadFlash(rig.state, rig.ui).result, program::CommandResult::kFailed);
    EXPECT_EQ(rig.ui.log,
              (Lines{"Init JTAG", "CPU OK", "File " + name + "  fail", "---------------------"}));
    EXPECT_EQ(rig.BlockReads(), 1);  // the CPU check only
    EXPECT_EQ(rig.ui.system_errors, Lines{"cannot write " + name + ": " + c.reason});
  }
  EXPECT_TRUE(fs::is_directory(dir / "a-directory"));
  EXPECT_TRUE(fs::is_empty(dir / "a-directory"));
  EXPECT_TRUE(fs::is_fifo(dir / "a-fifo"));
  EXPECT_EQ(DirectoryContents().size(), 3u);
}

TEST_F(ReadTest, NewFileGetsTheModeTheUmaskGives) {
  const mode_t old_mask = ::umask(027);
  SimRig rig;
  rig.ui.save_choice = out.string();
  EXPECT_EQ(flash::ReadFlash(rig.state, rig.ui).result, program::CommandResult::kDone);
  ::umask(old_mask);
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ReadTest, ExistingFileIsReplacedByTheFullImage) {
  { std::ofstream(out, std::ios::binary) << "old image"; }
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  SimRig rig;
  rig.ui.save_choice = out.string();
  EXPECT_EQ(flash::ReadFlash(rig.state, rig.ui).result, program::CommandResult::kDone);
  EXPECT_EQ(fs::file_size(out), 0x100000u);
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ReadTest, CapacityIsTakenAfterTheDialog) {
  SimRig rig;
  // The user switches to 2 MB while the dialog is open.
  struct SwitchingUi : testing_support::FakeUi {
    std::optional<std::string> ChooseSaveFile(
        const program::FileDialogDescription& dialog) override {
      f1 = false;
      f2 = true;
      return FakeUi::ChooseSaveFile(dialog);
    }
  } ui;
  ui.save_choice = out.string();
  EXPECT_EQ(flash::ReadFlash(rig.state, ui).result, program::CommandResult::kDone);
  EXPECT_EQ(fs::file_size(out), 0x200000u);
}

TEST_F(ReadTest, DisplayRefreshesEverySixtyBytesAndLetsTheWindowBreathe) {
  SimRig rig;
  rig.board().SetReplyBlock(sim::ReplyBlock::k4);
  // The board answers at once; a short start wait keeps a quarter of a million block reads
  // quick without changing what the command does between them.
  rig.state.link.ReceiveWaitLimit = 16;
  rig.board().SetFlashImage(Bytes(0x200000, 0x5A));
  rig.ui.save_choice = out.string();
  EXPECT_EQ(flash::ReadFlash(rig.state, rig.ui).result, program::CommandResult::kDone);
  // 4-byte blocks: every 15th block, 0x100000 / 60 refreshes, plus the one after the start line.
  EXPECT_EQ(rig.ui.address_history.size(), 0x100000u / 60);
  EXPECT_EQ(rig.ui.events_processed, static_cast<int>(0x100000u / 60) + 1);
  EXPECT_EQ(rig.ui.address_history.front(), "7FF0003C");
  EXPECT_EQ(ReadFile(out), Bytes(0x100000, 0x5A));
}

}  // namespace
