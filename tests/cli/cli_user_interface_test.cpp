// The window's user interface on a terminal: log lines on stdout, dialog texts on stderr,
// choices and file names from the command line, the address display as a progress line.
#include <gtest/gtest.h>

#include <string>

#include <fstream>

#include "cli/cli_user_interface.h"
#include "tests/cli/captured_stream.h"
#include "tests/support/scratch_dir.h"

namespace {

using cli::CapacityChoice;
using cli::PortChoice;

class CliUiTest : public ::testing::Test {
 protected:
  cli::CliUserInterface MakeUi(bool show_progress) {
    return cli::CliUserInterface(options, out.file(), err.file(), show_progress,
                                 [this] { return now; });
  }

  cli::CliOptions options;
  double now = 0;
  cli_testing::CapturedStream out, err;
};

TEST_F(CliUiTest, EachLogLineGoesToStdoutExactlyAsTheWindowShowsIt) {
  auto ui = MakeUi(false);
  ui.AppendLog("Init JTAG");
  ui.AppendLog("CPU Yok ");  // its trailing blank is part of the text
  ui.AppendLog("");
  ui.ClearLog();  // a terminal keeps what it printed
  ui.AppendLog("---------------------");
  EXPECT_EQ(out.Text(), "Init JTAG\nCPU Yok \n\n---------------------\n");
  EXPECT_EQ(err.Text(), "");
}

TEST_F(CliUiTest, TheErrorDialogsTextGoesToStderrUnderTheProgramsName) {
  auto ui = MakeUi(false);
  // Its details were reported as system errors already, each on a line of its own.
  ui.ShowError("LPT Baglanamadi!...                  ", "cannot claim /dev/parport1: busy");
  EXPECT_EQ(err.Text(), "zelvok-jtag-cli: LPT Baglanamadi!...                  \n");
  EXPECT_EQ(out.Text(), "");
}

struct ChoiceCase {
  const char* name;
  PortChoice port;
  CapacityChoice capacity;
  bool l1, l2, f1, f2;
};

class CliUiChoices : public CliUiTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(CliUiChoices, AnswerTheButtonsFromTheOptionsOneCheckedInEachGroup) {
  const ChoiceCase& c = GetParam();
  options.port = c.port;
  options.capacity = c.capacity;
  auto ui = MakeUi(false);
  EXPECT_EQ(ui.Lpt1Checked(), c.l1);
  EXPECT_EQ(ui.Lpt2Checked(), c.l2);
  EXPECT_EQ(ui.Capacity1MbChecked(), c.f1);
  EXPECT_EQ(ui.Capacity2MbChecked(), c.f2);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliUiChoices,
    ::testing::Values(
        ChoiceCase{"Lpt1And1Mb", PortChoice::kLpt1, CapacityChoice::k1Mb, true, false, true, false},
        ChoiceCase{"Lpt2And1Mb", PortChoice::kLpt2, CapacityChoice::k1Mb, false, true, true, false},
        ChoiceCase{"Lpt1And2Mb", PortChoice::kLpt1, CapacityChoice::k2Mb, true, false, false, true},
        ChoiceCase{"Lpt2And2Mb", PortChoice::kLpt2, CapacityChoice::k2Mb, false, true, false,
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliUiTest, TheCommandLineHasNoDialogsEveryCommandGetsItsFileAsAnArgument) {
  auto ui = MakeUi(false);
  const program::FileDialogDescription dialog;
  ui.BeginCommand();
  EXPECT_EQ(ui.ChooseSaveFile(dialog), std::nullopt);
  EXPECT_EQ(ui.ChooseOpenFile(dialog), std::nullopt);
  EXPECT_EQ(out.Text() + err.Text(), "");
}

struct ProgressCase {
  const char* name;
  std::uint64_t done;
  std::uint64_t total;
  const char* drawn;
};

class CliUiProgress : public CliUiTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(CliUiProgress, DrawsTheBytesTheCommandReportsAgainstItsTotal) {
  const ProgressCase& c = GetParam();
  auto ui = MakeUi(true);
  ui.BeginCommand();
  ui.ReportProgress(c.done, c.total);
  EXPECT_EQ(err.Text(), std::string("\r") + c.drawn);
  EXPECT_EQ(out.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliUiProgress,
    ::testing::Values(
        ProgressCase{"FirstBlocksOf1Mb", 3840, 0x100000, "3840 of 1048576 bytes (0%)"},
        ProgressCase{"FirstBlocksOf2Mb", 3840, 0x200000, "3840 of 2097152 bytes (0%)"},
        ProgressCase{"APieceOfAnImage", 4096, 10000, "4096 of 10000 bytes (40%)"},
        // The end: the line is finished, for the command's result line to follow it.
        ProgressCase{"AllOfIt", 0x200000, 0x200000, "2097152 of 2097152 bytes (100%)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliUiTest, AWritesReadBackGetsALineOfItsOwn) {
  auto ui = MakeUi(true);
  ui.BeginCommand();
  now = 1.0;
  ui.ReportProgress(5000, 10000);
  now = 2.0;
  ui.ReportProgress(10000, 10000);  // the write's last piece
  now = 2.5;
  ui.ReportProgress(256, 10000);  // the read-back's first block
  now = 3.0;
  ui.ReportProgress(10000, 10000);
  EXPECT_EQ(err.Text(),
            "\r5000 of 10000 bytes (50%)\r10000 of 10000 bytes (100%), 4.9 KiB/s, 0:00 left\n"
            "\r256 of 10000 bytes (2%)\r10000 of 10000 bytes (100%), 19.0 KiB/s, 0:00 left\n");
}

// A script that runs -q sees only failures.
TEST_F(CliUiTest, QuietLeavesOutTheLogAndEveryNoteButNotAReason) {
  options.quiet = true;
  auto ui = MakeUi(false);
  ui.AppendLog("Init JTAG");
  ui.PrintNote("read: 2097152 bytes read into a.bin in 2.0 s");
  ui.PrintReason("read: the block read at 7FF00900 failed");
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(err.Text(), "zelvok-jtag-cli: read: the block read at 7FF00900 failed\n");
}

TEST_F(CliUiTest, ASystemReasonGoesToStderrWithTheProgramsNameOutsideACommandOnly) {
  auto ui = MakeUi(false);
  ui.ReportSystemError("cannot open /dev/parport0: Permission denied");
  EXPECT_EQ(err.Text(), "zelvok-jtag-cli: cannot open /dev/parport0: Permission denied\n");
  // Inside a command the outcome carries the reason into the command's one line.
  ui.BeginCommand();
  ui.ReportSystemError("cannot write /x/dump.bin: Permission denied");
  ui.EndCommand();
  EXPECT_EQ(err.Text(), "zelvok-jtag-cli: cannot open /dev/parport0: Permission denied\n");
  EXPECT_EQ(out.Text(), "");
}

TEST_F(CliUiTest, NoProgressLineWhenStderrIsNoTerminal) {
  auto ui = MakeUi(false);
  ui.BeginCommand();
  ui.ReportProgress(3840, 0x100000);
  ui.EndCommand();
  EXPECT_EQ(err.Text(), "");
}

TEST_F(CliUiTest, ALogLineEndsTheProgressLineFirst) {
  auto ui = MakeUi(true);
  ui.BeginCommand();
  ui.ReportProgress(3840, 0x100000);
  ui.AppendLog("ADR Okundu");
  EXPECT_EQ(err.Text(), "\r3840 of 1048576 bytes (0%)\n");
  ui.EndCommand();  // already ended: no second newline
  EXPECT_EQ(err.Text(), "\r3840 of 1048576 bytes (0%)\n");
  EXPECT_EQ(out.Text(), "ADR Okundu\n");
}

}  // namespace
