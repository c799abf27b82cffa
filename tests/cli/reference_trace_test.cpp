// The window's commands with ZELVOK_LINK=exact, and the command line with --exact, make exactly
// the port accesses of the reference link: every drain the full one, every block read once.
// The counts and hashes of those were recorded from the program as it stood before the command
// line's link learned to shorten drains and repeat block reads, and recorded again once the
// simulated board ran the project's handler (fast chip timing): the link's commands stayed the
// same but for the image, the addresses after TrapWptr and the number of status reads. Any
// access added, left out, moved or changed shows here. Without them both front ends run the same
// proved commands, and their traces are one: pinned below at 2 MB, where the command line makes no
// capacity look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board/connect.h"
#include "cli/run_commands.h"
#include "cli/sim_setup.h"
#include "flash/flash_erase.h"
#include "flash/flash_read.h"
#include "flash/flash_write.h"
#include "flash/run_command.h"
#include "program/shell.h"
#include "program/step_plan.h"
#include "sim/simulated_pc.h"
#include "tests/cli/captured_stream.h"
#include "tests/support/built_trap.h"
#include "tests/support/fake_ui.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/trace_hash.h"

namespace {

using testing_support::TraceHash;

constexpr std::size_t kImageBytes = 20000;  // five pieces, the third all 0xFF
constexpr std::uint32_t kPieceBytes = 4096;

void WriteImage(const std::string& path) {
  std::vector<char> image(kImageBytes);
  for (std::size_t i = 0; i < image.size(); ++i) {
    const bool erased_piece = i / kPieceBytes == 2;
    image[i] = static_cast<char>(erased_piece ? 0xFF : (i * 37 + (i >> 9)) & 0xFF);
  }
  std::ofstream(path, std::ios::binary).write(image.data(), static_cast<long>(image.size()));
}

struct TraceCase {
  const char* name;
  std::function<void(sim::Board&)> fault;
  TraceHash expected;
};

std::string TraceText(const TraceHash& trace) {
  char text[64];
  std::snprintf(text, sizeof text, "{%lluULL, 0x%016llXULL}",
                static_cast<unsigned long long>(trace.accesses),
                static_cast<unsigned long long>(trace.hash));
  return text;
}

class ReferenceTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    WriteImage(image);
  }
  testing_support::ScratchDir dir{"zelvok-trace"};
  const std::string image = dir.Path("img.bin");
  const std::string dump = dir.Path("dump.bin");
};

// --- The window: its buttons' commands on a program state as the window makes it. ---

using Kind = program::CommandKind;

// The window's run from start-up to shut-down: its buttons' commands in order, with the steps
// ZELVOK_LINK's value `link` gives, each ending as `done` says. The trace of LPT1's accesses.
TraceHash WindowRun(const std::function<void(sim::Board&)>& fault, const char* link, bool two_mb,
                    const std::string& image, const std::string& dump,
                    const std::vector<std::pair<Kind, bool>>& commands) {
  sim::SimulatedPc pc;
  fault(pc.boards.lpt1);
  TraceHash trace;
  jtag::TickSource& ticks = pc.Ticks();
  testing_support::FakeUi ui;
  ui.open_choice = image;
  ui.save_choice = dump;
  ui.f1 = !two_mb;
  ui.f2 = two_mb;
  program::ProgramState state(testing_support::HashedSimDrivers(pc.boards, trace), ticks);
  state.trap_image = testing_support::BuiltTrapImage();
  program::StepPlan plan(program::WindowSettings(link));
  EXPECT_TRUE(program::StartUp(state, ui));
  for (const auto& [kind, done] : commands)
    EXPECT_EQ(flash::RunCommand(kind, plan, state, ui).outcome.Done(), done) << ui.log.back();
  program::ShutDown(state);
  return trace;
}

struct WindowCase : TraceCase {
  std::vector<std::pair<Kind, bool>> commands;
};

class WindowTrace : public ReferenceTrace, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowTrace, WithZelvokLinkExactIsTheReferenceLinksAccessForAccess) {
  const WindowCase& c = GetParam();
  const TraceHash trace = WindowRun(c.fault, "exact", false, image, dump, c.commands);
  EXPECT_EQ(trace, c.expected) << "recorded " << TraceText(trace);
}

const std::vector<std::pair<Kind, bool>> WholeJob = {
    {Kind::kConnect, true}, {Kind::kErase, true}, {Kind::kWrite, true}, {Kind::kRead, true}};

INSTANTIATE_TEST_SUITE_P(
    Window, WindowTrace,
    ::testing::Values(WindowCase{{"ConnectEraseWriteRead",
                                  [](sim::Board&) {},
                                  {65235254ULL, 0x9D3C23B44FD844FEULL}},
                                 WholeJob},
                      WindowCase{{"ConnectEraseWriteReadWithLateAcknowledges",
                                  [](sim::Board& b) { b.SetAckDelay(sim::kLateAckDelay); },
                                  {65772050ULL, 0xBA5B9FC3A9D04BA6ULL}},
                                 WholeJob},
                      // Strays after every entry are drained; the command byte of the tenth block
                      // goes unacknowledged and ends the read there.
                      WindowCase{{"ReadWithStraysThatLosesTheLink",
                                  [](sim::Board& b) {
                                    b.SetStrayBytesPerEntry(3);
                                    b.DropAckAt(50);
                                  },
                                  {159053ULL, 0x43CF0C3E0F4F2EDBULL}},
                                 {{Kind::kRead, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The command line with --exact: whole runs, from start-up to shut-down. ---

struct LineCase : TraceCase {
  std::vector<std::string> args;  // IMG: the image, OUT: the dump
  int status;
};

class ExactLineTrace : public ReferenceTrace, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ExactLineTrace, IsTheReferenceLinksAccessForAccess) {
  const LineCase& c = GetParam();
  sim::SimulatedPc pc;
  c.fault(pc.boards.lpt1);
  TraceHash trace;
  jtag::TickSource& ticks = pc.Ticks();
  cli_testing::CapturedStream out, err;
  // The board must hold the image for a verify on its own: the same run makes it so first.
  const auto run = [&](std::vector<std::string> args, port::LptPort::DriverFactory drivers) {
    for (std::string& word : args) {
      if (word == "IMG") word = image;
      if (word == "OUT") word = dump;
    }
    const cli::ParsedLine line = cli::ParseCommandLine(args);
    EXPECT_EQ(line.kind, cli::ParsedLine::Kind::kRun) << line.error;
    cli::ConfigureSimBoards(line.options.sim, pc.boards);
    cli::CliUserInterface ui(line.options, out.file(), err.file(), false);
    return cli::RunCommands(line.options, std::move(drivers), ticks, ui,
                            cli::SimulatedTrapImage(line.options));
  };
  if (std::find(c.args.begin(), c.args.end(), "verify") != c.args.end()) {
    ASSERT_EQ(run({"--simulate", "--exact", "--size", "2M", "connect", "erase", "write", "IMG"},
                  pc.Drivers()),
              cli::kExitDone);
  }
  EXPECT_EQ(run(c.args, testing_support::HashedSimDrivers(pc.boards, trace)), c.status)
      << err.Text();
  EXPECT_EQ(trace, c.expected) << "recorded " << TraceText(trace);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ExactLineTrace,
    ::testing::Values(
        LineCase{{"ProvedWrite", [](sim::Board&) {}, {3921308ULL, 0xDDCB4ADC7F5C8D22ULL}},
                 {"--simulate", "--exact", "--size", "2M", "connect", "erase", "write", "IMG"},
                 cli::kExitDone},
        LineCase{{"Verify", [](sim::Board&) {}, {1219167ULL, 0xD001812C9DF75197ULL}},
                 {"--simulate", "--exact", "--size", "2M", "verify", "IMG"},
                 cli::kExitDone},
        LineCase{{"Read", [](sim::Board&) {}, {124865485ULL, 0x40F83CB5F54EDCFFULL}},
                 {"--simulate", "--exact", "--size", "2M", "read", "OUT"},
                 cli::kExitDone},
        LineCase{{"ReadThatLosesTheLink",
                  [](sim::Board& b) { b.DropAckAt(50); },
                  {157574ULL, 0x4B5EC531B33EFAEAULL}},
                 {"--simulate", "--exact", "--size", "2M", "--sim-block", "252", "read", "OUT"},
                 cli::kExitFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Both front ends' own steps: the window's buttons and the command line's defaults. ---

struct BothCase : TraceCase {
  std::vector<std::string> line;  // after --simulate --size 2M; IMG: the image, OUT: the dump
  int status;
  std::vector<std::pair<Kind, bool>> buttons;  // the window's commands for the same job
};

class FrontEndTrace : public ReferenceTrace, public ::testing::WithParamInterface<BothCase> {};

TEST_P(FrontEndTrace, OfTheWindowIsTheCommandLinesDefault) {
  const BothCase& c = GetParam();
  TraceHash line_trace;
  {
    sim::SimulatedPc pc;
    c.fault(pc.boards.lpt1);
    std::vector<std::string> args = {"--simulate", "--size", "2M"};
    for (std::string word : c.line)
      args.push_back(word == "IMG" ? image : word == "OUT" ? dump : word);
    const cli::ParsedLine line = cli::ParseCommandLine(args);
    ASSERT_EQ(line.kind, cli::ParsedLine::Kind::kRun) << line.error;
    jtag::TickSource& ticks = pc.Ticks();
    cli_testing::CapturedStream out, err;
    cli::CliUserInterface ui(line.options, out.file(), err.file(), false);
    EXPECT_EQ(
        cli::RunCommands(line.options, testing_support::HashedSimDrivers(pc.boards, line_trace),
                         ticks, ui, cli::SimulatedTrapImage(line.options)),
        c.status)
        << err.Text();
  }
  const TraceHash window_trace = WindowRun(c.fault, nullptr, true, image, dump, c.buttons);
  EXPECT_EQ(window_trace, line_trace);
  EXPECT_EQ(window_trace, c.expected) << "recorded " << TraceText(window_trace);
}

INSTANTIATE_TEST_SUITE_P(
    Checked, FrontEndTrace,
    ::testing::Values(
        // The write after the erase: no look, the all-0xFF piece left out, the read-back.
        BothCase{{"ProvedWrite", [](sim::Board&) {}, {2187712ULL, 0x200DAB6991FD8912ULL}},
                 {"connect", "erase", "write", "IMG"},
                 cli::kExitDone,
                 {{Kind::kConnect, true}, {Kind::kErase, true}, {Kind::kWrite, true}}},
        // The look finds the factory pattern: nothing is programmed.
        BothCase{
            {"WriteOnFlashNeverErased", [](sim::Board&) {}, {480568ULL, 0xEEA67B67C8010A5AULL}},
            {"connect", "write", "IMG"},
            cli::kExitFailed,
            {{Kind::kConnect, true}, {Kind::kWrite, false}}},
        BothCase{{"Read", [](sim::Board&) {}, {144563245ULL, 0x8E79D08B74AC79CFULL}},
                 {"read", "OUT"},
                 cli::kExitDone,
                 {{Kind::kRead, true}}},
        BothCase{{"ReadOnANoisyCable",
                  [](sim::Board& b) { b.SetTdoBitErrors(30, 2); },
                  {240221746ULL, 0x44EA6078179F15F2ULL}},
                 {"read", "OUT"},
                 cli::kExitDone,
                 {{Kind::kRead, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
