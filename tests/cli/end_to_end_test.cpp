// The built zelvok-jtag-cli as a user runs it: its exit status, its standard output and
// error, and the file it leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "sim/target_memory.h"
#include "tests/cli/captured_stream.h"
#include "tests/support/scratch_dir.h"

extern char** environ;

namespace {

using cli_testing::Lines;
using cli_testing::SplitLines;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kUpperMegabyte = 0x100000;  // 1 MB window's offset in a 2 MB flash
constexpr std::uint32_t k1Mb = 0x100000;

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.ok()); }
  std::string Path(const char* name) const { return dir.Path(name); }

  // Runs the program with stdout and stderr in files: stderr is no terminal, so no progress
  // line is drawn.
  Outcome Run(std::vector<std::string> args) { return Wait(Start(std::move(args))); }

  // Starts the program as Run does and returns its pid (0 when it could not be started).
  pid_t Start(std::vector<std::string> args) {
    args.insert(args.begin(), ZELVOK_CLI_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, Path("stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, Path("stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << argv[0];
    return spawned == 0 ? pid : 0;
  }

  Outcome Wait(pid_t pid) {
    Outcome outcome;
    if (pid == 0) return outcome;
    int wait_status = 0;
    EXPECT_EQ(::waitpid(pid, &wait_status, 0), pid);
    EXPECT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    outcome.out = ReadText(Path("stdout")).value_or("");
    outcome.err = ReadText(Path("stderr")).value_or("");
    return outcome;
  }

  // The dump's temporary files in the test's directory.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().rfind(".zj-", 0) == 0)
        names.push_back(entry.path().filename().string());
    return names;
  }

  testing_support::ScratchDir dir{"zelvok-cli-e2e"};
};

TEST_F(EndToEnd, ASimulatedReadPrintsTheLogAndWritesTheBoardsFlashByteForByte) {
  const Outcome run = Run({"--simulate", "read", Path("out.bin")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(SplitLines(run.out), (Lines{"Init JTAG", "CPU OK", "ADR Oku [7FF00000]:LEN[00100000]",
                                        "ADR Okundu", "---------------------"}));
  EXPECT_EQ(run.err, "");

  const std::optional<std::string> file = ReadText(Path("out.bin"));
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), k1Mb);
  // The simulated board has 2 MB of flash; the 1 MB window is its upper half.
  std::size_t first_difference = k1Mb;
  for (std::uint32_t i = 0; i < k1Mb && first_difference == k1Mb; ++i)
    if (static_cast<std::uint8_t>((*file)[i]) != sim::FlashPatternByte(kUpperMegabyte + i))
      first_difference = i;
  EXPECT_EQ(first_difference, k1Mb) << "first wrong byte at offset " << first_difference;
}

TEST_F(EndToEnd, ABoardThatDoesNotAnswerExits1AndLeavesNoFile) {
  const Outcome run = Run({"--simulate", "--sim-fault", "stuck0", "read", Path("out.bin")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(SplitLines(run.out), (Lines{"Init JTAG", "CPU Yok ", "---------------------"}));
  EXPECT_FALSE(ReadText(Path("out.bin")));
}

TEST_F(EndToEnd, AUsageErrorExits2WithOneLineAndWhereToFindHelp) {
  const Outcome run = Run({"--simulate", "read", "--size", "2M"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "zelvok-jtag-cli: read needs FILE, got option --size (options go before the "
            "commands)\n"
            "Try 'zelvok-jtag-cli --help'.\n");
}

TEST_F(EndToEnd, VersionIsTheProjects) {
  const Outcome run = Run({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string("zelvok-jtag-cli ") + ZELVOK_VERSION + "\n");
}

TEST_F(EndToEnd, TheSimulationDoesTheWholeJobOutOfTheBox) {
  std::string image(5000, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13);
  std::ofstream(Path("img.bin"), std::ios::binary) << image;
  const Outcome run = Run({"--simulate", "--size", "2M", "connect", "erase", "blank-check", "write",
                           Path("img.bin"), "verify", Path("img.bin")});
  EXPECT_EQ(run.status, 0) << run.out;
  const Lines lines = SplitLines(run.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Init OK :)"), lines.end());
  EXPECT_EQ(lines.end()[-2], "Verify OK");
  EXPECT_EQ(run.err, "");
}

// Ctrl-C in the middle of a dump: once asks for the stop at the next block, twice ends at
// once; either way the old file stays as it was and no temporary is left beside it.
TEST_F(EndToEnd, AnInterruptedReadExits130AndLeavesTheOldDumpAndNoTemporary) {
  for (const int signals : {1, 2}) {
    SCOPED_TRACE(std::to_string(signals) + " SIGINT");
    std::ofstream(Path("dump.bin"), std::ios::binary) << "old dump";
    const pid_t pid = Start({"--simulate", "--size", "2M", "read", Path("dump.bin")});
    ASSERT_NE(pid, 0);
    // The temporary exists from before the first block read until the dump is whole.
    for (int tries = 0; Temporaries().empty() && tries < 10000; ++tries) ::usleep(1000);
    ASSERT_FALSE(Temporaries().empty()) << "the read never began";
    for (int i = 0; i < signals; ++i) ::kill(pid, SIGINT);
    const Outcome run = Wait(pid);
    EXPECT_EQ(run.status, 128 + SIGINT);
    EXPECT_EQ(ReadText(Path("dump.bin")), "old dump");
    EXPECT_TRUE(Temporaries().empty());
    if (signals == 1) {
      EXPECT_NE(run.err.find("read: stopped by SIGINT at 7F"), std::string::npos) << run.err;
    }
  }
}

TEST_F(EndToEnd, ATrapImageOfOurOwnOnTheSimulatedBoardIsSaidToRunNoCode) {
  std::ofstream(Path("own.img"), std::ios::binary) << std::string(64, 'x');
  const Outcome run = Run({"--simulate", "--trap", Path("own.img"), "connect"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(SplitLines(run.err),
            Lines{"zelvok-jtag-cli: --trap with --simulate: the simulated board takes any image "
                  "and runs no code"});
  // One that cannot be had keeps its exit 1 to the one reason.
  const Outcome missing = Run({"--simulate", "--trap", Path("none.img"), "connect"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(SplitLines(missing.err).size(), 1u) << missing.err;
}

TEST_F(EndToEnd, HelpPrintsTheUsageOnStdoutAndExits0) {
  const Outcome run = Run({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, cli::UsageText());
  EXPECT_EQ(run.err, "");
}

}  // namespace
