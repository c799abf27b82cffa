// The built zelvok-jtag-cli as a user runs it: its exit status, its standard output and
// error, and the file it leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/help_text.h"
#include "sim/target_memory.h"
#include "tests/cli/captured_stream.h"
#include "tests/support/file_bytes.h"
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
  const auto bytes = testing_support::FileBytes(path);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.ok()); }
  std::string Path(const char* name) const { return dir.Path(name); }

  // Runs the program with stdout and stderr in files: stderr is no terminal, so no progress
  // line is drawn.
  Outcome Run(std::vector<std::string> args) { return Wait(Start(std::move(args))); }

  // Where the program's standard output goes.
  static constexpr int kStdoutToFile = -1;  // the file "stdout" in the test's directory
  static constexpr int kStdoutClosed = -2;  // nowhere: the descriptor is closed

  // Starts the program as Run does and returns its pid (0 when it could not be started).
  // `stdout_to` is kStdoutToFile, kStdoutClosed, or a descriptor of the test's own.
  pid_t Start(std::vector<std::string> args, int stdout_to = kStdoutToFile, int stdin_from = -1) {
    args.insert(args.begin(), ZELVOK_CLI_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_from >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_from, STDIN_FILENO);
    if (stdout_to == kStdoutToFile) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, Path("stdout").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else if (stdout_to == kStdoutClosed) {
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_adddup2(&actions, stdout_to, STDOUT_FILENO);
    }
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

  // Until the read's start line is in the log, which comes just before its first block read
  // (at most ten seconds).
  void AwaitTheFirstBlockRead() const {
    for (int tries = 0;
         ReadText(Path("stdout")).value_or("").find("ADR Oku [") == std::string::npos &&
         tries < 10000;
         ++tries)
      ::usleep(1000);
  }

  // The dump's temporary files in the test's directory.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().rfind(".zj-", 0) == 0)
        names.push_back(entry.path().filename().string());
    return names;
  }

  // The first word sha256sum prints for `path`; empty when it could not run.
  static std::string Sha256SumOf(const std::string& path) {
    std::string sum;
    if (std::FILE* tool = ::popen(("sha256sum '" + path + "'").c_str(), "r")) {
      for (int c; (c = std::fgetc(tool)) != EOF && c != ' ';) sum += static_cast<char>(c);
      ::pclose(tool);
    }
    return sum;
  }

  testing_support::ScratchDir dir{"zelvok-cli-e2e"};
};

TEST_F(EndToEnd, ASimulatedReadPrintsTheLogAndWritesTheBoardsFlashByteForByte) {
  const Outcome run = Run({"--simulate", "read", Path("out.bin")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(SplitLines(run.out), (Lines{"Init JTAG", "CPU OK", "ADR Oku [7FF00000]:LEN[00100000]",
                                        "ADR Okundu", "---------------------"}));
  // What it did, in English; and the simulated chip is 2 MB, which the 1 MB window's read says
  // once it is done.
  const Lines said = SplitLines(run.err);
  ASSERT_EQ(said.size(), 2u) << run.err;
  EXPECT_EQ(said[0].rfind(
                "zelvok-jtag-cli: read: 1048576 bytes read into " + Path("out.bin") + " in ", 0),
            0u)
      << said[0];
  EXPECT_EQ(said[1],
            "zelvok-jtag-cli: read: warning: below the 1 MB window the flash answers with bytes of "
            "its own: the chip looks like 2 MB; use --size 2M (this read covered "
            "7FF00000..7FFFFFFF only)");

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

// The program as a script at the bench runs it: a dump into a file says what it did in one
// line, -q says nothing at all, and a dump onto a pipe is the same image, with the log moved
// to stderr.
TEST_F(EndToEnd, AsAScriptAtTheBenchUsesIt) {
  const Outcome read = Run({"--simulate", "--size", "2M", "read", Path("a.bin")});
  EXPECT_EQ(read.status, 0);
  const std::optional<std::string> image = ReadText(Path("a.bin"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), 2 * k1Mb);
  EXPECT_EQ(SplitLines(read.out).back(), "---------------------");
  const Lines said = SplitLines(read.err);
  ASSERT_EQ(said.size(), 1u) << read.err;
  EXPECT_EQ(
      said[0].rfind("zelvok-jtag-cli: read: 2097152 bytes read into " + Path("a.bin") + " in ", 0),
      0u)
      << said[0];
  // The line's checksum is the one a user compares with: sha256sum's of the dump.
  EXPECT_EQ(said[0].substr(said[0].rfind(' ') + 1), Sha256SumOf(Path("a.bin")));

  const Outcome quiet = Run({"--simulate", "--size", "2M", "-q", "read", Path("q.bin")});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t pid = Start({"--simulate", "--size", "2M", "read", "-"}, ends[1]);
  ::close(ends[1]);
  std::string piped;
  char chunk[65536];
  for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;)
    piped.append(chunk, static_cast<std::size_t>(got));
  ::close(ends[0]);
  const Outcome onto_pipe = Wait(pid);
  EXPECT_EQ(onto_pipe.status, 0);
  EXPECT_TRUE(piped == *image) << "the dump on the pipe differs from the one in the file";
  const Lines log = SplitLines(onto_pipe.err);
  EXPECT_NE(std::find(log.begin(), log.end(), "ADR Okundu"), log.end()) << onto_pipe.err;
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
  EXPECT_EQ(run.err, "zelvok-jtag-cli: read needs FILE\nTry 'zelvok-jtag-cli --help'.\n");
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
  // One line per command, each saying what it did, and connect's report of the chip.
  const Lines said = SplitLines(run.err);
  ASSERT_EQ(said.size(), 6u) << run.err;
  const char* commands[] = {"connect", "connect", "erase", "blank-check", "write", "verify"};
  for (std::size_t i = 0; i < said.size(); ++i)
    EXPECT_EQ(said[i].rfind(std::string("zelvok-jtag-cli: ") + commands[i] + ": ", 0), 0u)
        << said[i];
}

// Ctrl-C in the middle of a dump asks for the stop at the next block; `timeout` and service
// managers deliver their SIGTERM twice, and that is still one stop. Either way the old file
// stays as it was, nothing is left beside it, and stderr says why.
TEST_F(EndToEnd, AnInterruptedReadExits128PlusTheSignalAndLeavesTheOldDumpAndNoTemporary) {
  struct Case {
    int signal;
    int deliveries;
  };
  for (const Case c : {Case{SIGINT, 1}, Case{SIGTERM, 2}}) {
    SCOPED_TRACE(std::to_string(c.deliveries) + " x " + std::to_string(c.signal));
    std::ofstream(Path("dump.bin"), std::ios::binary) << "old dump";
    const pid_t pid = Start({"--simulate", "--size", "2M", "read", Path("dump.bin")});
    ASSERT_NE(pid, 0);
    AwaitTheFirstBlockRead();
    for (int i = 0; i < c.deliveries; ++i) ::kill(pid, c.signal);
    const Outcome run = Wait(pid);
    EXPECT_EQ(run.status, 128 + c.signal);
    EXPECT_EQ(ReadText(Path("dump.bin")), "old dump");
    EXPECT_TRUE(Temporaries().empty());
    EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("read: stopped by SIG"), std::string::npos) << run.err;
  }
}

// A program killed in the middle of a dump has written nothing under any name: the temporary
// file gets one only when the image is whole.
TEST_F(EndToEnd, AReadKilledHalfWayLeavesNothingButTheOldDump) {
  std::ofstream(Path("dump.bin"), std::ios::binary) << "old dump";
  const pid_t pid = Start({"--simulate", "--size", "2M", "read", Path("dump.bin")});
  ASSERT_NE(pid, 0);
  AwaitTheFirstBlockRead();
  ::kill(pid, SIGKILL);
  int wait_status = 0;
  ASSERT_EQ(::waitpid(pid, &wait_status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(wait_status));
  EXPECT_EQ(ReadText(Path("dump.bin")), "old dump");
  EXPECT_TRUE(Temporaries().empty());
}

// Closed at start, stdout is /dev/null from the first instruction on: a dump meant for it is
// refused, and one to a file goes there and nowhere else.
TEST_F(EndToEnd, AClosedStandardOutputIsNeverTheDump) {
  const Outcome refused = Wait(Start({"--simulate", "read", "-"}, kStdoutClosed));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "zelvok-jtag-cli: read: standard output is closed; the board was not touched\n");

  const Outcome to_file =
      Wait(Start({"--simulate", "--size", "2M", "read", Path("out.bin")}, kStdoutClosed));
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(ReadText(Path("out.bin")).value_or("").size(), 2u * k1Mb);
}

// `read - | head -c 1024`: the reader goes away, the read fails with a reason, not a SIGPIPE.
TEST_F(EndToEnd, AReaderThatGoesAwayFailsTheDumpWithAReason) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const pid_t pid = Start({"--simulate", "read", "-"}, ends[1]);
  ::close(ends[1]);
  const Outcome run = Wait(pid);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("zelvok-jtag-cli: read: cannot write the dump to standard output: Broken "
                         "pipe\n"),
            std::string::npos)
      << run.err;
}

// A terminal is no image and takes no dump: `write -` from one would wait for typing, `read -`
// onto one would garble it. Both are refused at once, before the board.
TEST_F(EndToEnd, ATerminalOnStandardInputOrOutputIsRefusedAtOnce) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  struct Case {
    std::vector<std::string> args;
    bool on_stdin;
    const char* reason;
  } cases[] = {{{"--simulate", "connect", "write", "-"},
                true,
                "write: cannot read standard input: standard input is a terminal"},
               {{"--simulate", "read", "-"},
                false,
                "read: standard output is a terminal: redirect it to a file or a pipe"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const pid_t pid =
        Start(c.args, c.on_stdin ? kStdoutToFile : terminal, c.on_stdin ? terminal : -1);
    ASSERT_NE(pid, 0);
    // A program that waits for the terminal is killed and fails the test, not hangs it.
    int wait_status = 0;
    pid_t ended = 0;
    for (int tries = 0; (ended = ::waitpid(pid, &wait_status, WNOHANG)) == 0 && tries < 20000;
         ++tries)
      ::usleep(1000);
    if (ended == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wait_status, 0);
      ADD_FAILURE() << "still waiting on the terminal";
      continue;
    }
    ASSERT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ(WEXITSTATUS(wait_status), 1);
    const std::string err = ReadText(Path("stderr")).value_or("");
    EXPECT_NE(err.find(std::string("zelvok-jtag-cli: ") + c.reason), std::string::npos) << err;
  }
  ::close(terminal);
  ::close(master);
}

// The simulated board runs whatever it is given: 64 times ldl 8, then the breakpoint j 0 of
// the RAM after it, where the CPU stops inside the trap area.
TEST_F(EndToEnd, ATrapImageOfOurOwnIsWhatTheSimulatedBoardRuns) {
  std::ofstream(Path("own.img"), std::ios::binary) << std::string(64, 'x');
  const Outcome run = Run({"--simulate", "--trap", Path("own.img"), "connect"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(SplitLines(run.err),
            (Lines{"zelvok-jtag-cli: connect: trap handler started (" + Path("own.img") +
                   ", 64 bytes): not Zelvok Jtag's own handler (no live identity)"}));
  // One that cannot be had keeps its exit 1 to the one reason.
  const Outcome missing = Run({"--simulate", "--trap", Path("none.img"), "connect"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(SplitLines(missing.err).size(), 1u) << missing.err;
}

// With --sim-state the simulated board stays powered between runs, as a real one on the bench
// does: connect, erase, write and verify can be four runs.
TEST_F(EndToEnd, ASimulatedBoardKeptInAFileIsOneBoardOverSeparateRuns) {
  std::string image(9000, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 29 + 3);
  std::ofstream(Path("img.bin"), std::ios::binary) << image;
  const std::string state = Path("board.state");
  for (const std::vector<std::string>& command : {std::vector<std::string>{"connect"},
                                                  {"erase"},
                                                  {"write", Path("img.bin")},
                                                  {"verify", Path("img.bin")}}) {
    SCOPED_TRACE(command.front());
    std::vector<std::string> args = {"--simulate", "--size", "2M", "--sim-state", state};
    args.insert(args.end(), command.begin(), command.end());
    const Outcome run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
  }
  // Without it every run meets a new board, on which no trap handler runs.
  const Outcome fresh = Run({"--simulate", "--size", "2M", "erase"});
  EXPECT_EQ(fresh.status, 1);
}

TEST_F(EndToEnd, ABoardStateThatIsNoneIsRefusedBeforeTheBoard) {
  std::ofstream(Path("board.state")) << "not a board";
  const Outcome bad = Run({"--simulate", "--sim-state", Path("board.state"), "detect"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "zelvok-jtag-cli: --sim-state: cannot use " + Path("board.state") +
                         ": it is not the state of a simulated board\n");
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(ReadText(Path("board.state")), "not a board");  // left as it was

  const Outcome nowhere = Run({"--simulate", "--sim-state", Path("no-dir/board.state"), "detect"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err, "zelvok-jtag-cli: --sim-state: cannot use " + Path("no-dir/board.state") +
                             ": No such file or directory\n");
}

TEST_F(EndToEnd, HelpPrintsTheUsageOnStdoutAndExits0) {
  const Outcome run = Run({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, cli::UsageText());
  EXPECT_EQ(run.err, "");
}

}  // namespace
