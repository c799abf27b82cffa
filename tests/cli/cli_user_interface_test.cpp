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
  cli::CommandCall ReadOf(const std::string& file) { return {cli::FindCommand("read"), {file}}; }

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

TEST_F(CliUiTest, TheErrorDialogsTextGoesToStderrAlone) {
  auto ui = MakeUi(false);
  ui.ShowError("LPT Baglanamadi!...                  ");
  EXPECT_EQ(err.Text(), "LPT Baglanamadi!...                  \n");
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

TEST_F(CliUiTest, FileDialogsAnswerWithTheCurrentCommandsFileAndNeverAsk) {
  auto ui = MakeUi(false);
  const target::FileDialogDescription dialog;
  ui.BeginCommand(ReadOf("first.bin"));
  EXPECT_EQ(ui.ChooseSaveFile(dialog), "first.bin");
  EXPECT_EQ(ui.ChooseOpenFile(dialog), "first.bin");
  ui.EndCommand();
  ui.BeginCommand(ReadOf("second.bin"));
  EXPECT_EQ(ui.ChooseSaveFile(dialog), "second.bin");
  ui.EndCommand();
  // A command without a file: the dialog counts as cancelled.
  ui.BeginCommand({cli::FindCommand("read"), {}});
  EXPECT_EQ(ui.ChooseSaveFile(dialog), std::nullopt);
  EXPECT_EQ(out.Text() + err.Text(), "");
}

struct ProgressCase {
  const char* name;
  CapacityChoice capacity;
  const char* address;
  const char* drawn;
};

class CliUiProgress : public CliUiTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(CliUiProgress, CountsBytesDoneFromFlashBaseOfTheChosenCapacity) {
  const ProgressCase& c = GetParam();
  options.capacity = c.capacity;
  auto ui = MakeUi(true);
  ui.BeginCommand(ReadOf("x.bin"));
  ui.SetAddressDisplay(c.address);
  ui.ProcessPendingEvents();
  EXPECT_EQ(err.Text(), std::string("\r") + c.drawn);
  EXPECT_EQ(out.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliUiProgress,
    ::testing::Values(ProgressCase{"FirstDisplayOf1Mb", CapacityChoice::k1Mb, "7FF00F00",
                                   "3840 of 1048576 bytes (0%)"},
                      ProgressCase{"FirstDisplayOf2Mb", CapacityChoice::k2Mb, "7FE00F00",
                                   "3840 of 2097152 bytes (0%)"},
                      ProgressCase{"LastDisplayOf2Mb", CapacityChoice::k2Mb, "7FFFFE00",
                                   "2096640 of 2097152 bytes (99%)"},
                      ProgressCase{"AFailedFirstBlockShowsFlashBase", CapacityChoice::k1Mb,
                                   "7FF00000", "0 of 1048576 bytes (0%)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliUiTest, WriteAndVerifyCountAgainstTheirFileBlankCheckAgainstTheWindow) {
  testing_support::ScratchDir dir("zelvok-cli-ui");
  const std::string file = dir.Path("img.bin");
  std::ofstream(file, std::ios::binary) << std::string(10000, 'x');
  struct Case {
    cli::CommandCall call;
    const char* drawn;
  } cases[] = {{{cli::FindCommand("write"), {file}}, "\r4096 of 10000 bytes (40%)"},
               {{cli::FindCommand("verify"), {file}}, "\r4096 of 10000 bytes (40%)"},
               {{cli::FindCommand("blank-check"), {}}, "\r4096 of 1048576 bytes (0%)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call.command->name);
    cli_testing::CapturedStream progress;
    cli::CliUserInterface ui(options, out.file(), progress.file(), true, [] { return 0.0; });
    ui.BeginCommand(c.call);
    ui.SetAddressDisplay("7FF01000");
    ui.ProcessPendingEvents();
    EXPECT_EQ(progress.Text(), c.drawn);
  }
}

TEST_F(CliUiTest, ASystemReasonGoesToStderrWithTheProgramsName) {
  auto ui = MakeUi(false);
  ui.ReportSystemError("cannot write /x/dump.bin: Permission denied");
  EXPECT_EQ(err.Text(), "zelvok-jtag-cli: cannot write /x/dump.bin: Permission denied\n");
  EXPECT_EQ(out.Text(), "");
}

TEST_F(CliUiTest, NoProgressLineWhenStderrIsNoTerminal) {
  auto ui = MakeUi(false);
  ui.BeginCommand(ReadOf("x.bin"));
  ui.SetAddressDisplay("7FF00F00");
  ui.ProcessPendingEvents();
  ui.EndCommand();
  EXPECT_EQ(err.Text(), "");
}

TEST_F(CliUiTest, OnlyANewAddressIsDrawnAndALogLineEndsTheProgressLineFirst) {
  auto ui = MakeUi(true);
  ui.BeginCommand(ReadOf("x.bin"));
  ui.ProcessPendingEvents();  // after "ADR Oku": nothing shown yet
  EXPECT_EQ(err.Text(), "");
  ui.SetAddressDisplay("7FF00F00");
  ui.ProcessPendingEvents();
  now = 1.0;
  ui.ProcessPendingEvents();  // no new address: no redraw
  EXPECT_EQ(err.Text(), "\r3840 of 1048576 bytes (0%)");
  ui.AppendLog("ADR Okundu");
  EXPECT_EQ(err.Text(), "\r3840 of 1048576 bytes (0%)\n");
  ui.EndCommand();  // already ended: no second newline
  EXPECT_EQ(err.Text(), "\r3840 of 1048576 bytes (0%)\n");
  EXPECT_EQ(out.Text(), "ADR Okundu\n");
}

}  // namespace
