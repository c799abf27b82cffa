// The program around the commands, in process on the simulated boards, as the command-line
// tests run it: the options parsed, the commands run on the board of a simulated PC, what went
// to stdout and stderr, and a stop source the test controls.
#pragma once

#include <gtest/gtest.h>
#include <cstdio>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli/run_commands.h"
#include "cli/sim_setup.h"
#include "files/file_calls.h"
#include "sim/simulated_pc.h"
#include "tests/cli/captured_stream.h"
#include "tests/cli/fake_stop.h"
#include "tests/support/fake_ui.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace cli_testing {

using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kSeparator = "---------------------";

inline std::optional<Bytes> ReadFile(const std::string& path) {
  return testing_support::FileBytes(path);
}

// The board's flash from `base` for `size` bytes, as a read of that window must give it.
inline Bytes FlashWindow(const sim::Board& board, std::uint32_t base, std::uint32_t size) {
  const auto begin = board.Flash().begin() + (base - board.FlashBase());
  return Bytes(begin, begin + size);
}

// True when the host has just read the command word at `wptr` with the done bit set: its last
// block read was of that word, and what it read had bit 0 set.
inline bool HostSawDone(const sim::Board& board, std::uint32_t wptr) {
  const std::vector<sim::DecodedCommand>& commands = board.Commands();
  return !commands.empty() && commands.back().kind == sim::CommandKind::kBlockRead &&
         commands.back().address == wptr && (board.LastReplyWord() & 1u) != 0;
}

// An image whose bytes differ from piece to piece and from the board's factory pattern.
inline Bytes Image(std::size_t size) {
  Bytes image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 37 + (i >> 9));
  return image;
}

// True for a result line of `command` that begins with `what` and ends with its time and a
// SHA-256 of 64 lower-case hex digits.
inline bool IsResult(const std::string& line, const std::string& command, const std::string& what) {
  const std::string start = "zelvok-jtag-cli: " + command + ": " + what;
  const std::string sha = " s, SHA-256 ";
  constexpr std::size_t kDigits = 64;
  if (line.rfind(start, 0) != 0 || line.size() < start.size() + sha.size() + kDigits) return false;
  const std::size_t digits = line.size() - kDigits;
  return line.compare(digits - sha.size(), sha.size(), sha) == 0 &&
         line.find_first_not_of("0123456789abcdef", digits) == std::string::npos;
}

// What the program says after a command that read the 1 MB window of a 2 MB chip, as the
// simulated board's is.
inline std::string LooksLike2Mb(const std::string& command) {
  return "zelvok-jtag-cli: " + command +
         ": warning: below the 1 MB window the flash answers with bytes of its own: the chip "
         "looks like 2 MB; use --size 2M (this " +
         command + " covered 7FF00000..7FFFFFFF only)";
}

// A file of the test's own, opened with the C library's `mode` ("rb", "wb"), stands in for the
// process's standard stream.
class Descriptor {
 public:
  Descriptor(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode)) {}
  ~Descriptor() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  files::FileHandle fd() const {
    return file_ != nullptr ? files::HandleOf(file_) : files::kNoFile;
  }

 private:
  std::FILE* file_;
};

class RunCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.ok()); }
  std::string Path(const char* name) const { return dir.Path(name); }

  // Parses `args` (with file names made absolute by the caller) and runs them on `boards`, as
  // --simulate does.
  int Run(const std::vector<std::string>& args) {
    const cli::ParsedLine line = cli::ParseCommandLine(args);
    EXPECT_EQ(line.kind, cli::ParsedLine::Kind::kRun) << line.error;
    options = line.options;
    cli::ConfigureSimBoards(options.sim, boards);
    cli::CliUserInterface ui(options, out.file(), err.file(), false,
                             cli::CliUserInterface::SteadySeconds, stop);
    return cli::RunCommands(options, pc.Drivers(), ticks, ui, cli::SimulatedTrapImage(options),
                            streams);
  }
  // The lines on stderr so far.
  Lines ErrLines() { return SplitLines(err.Text()); }
  // The lines on stderr from the first one about `command` on: the commands before it said
  // what they did, one line each.
  Lines ErrLinesFrom(const std::string& command) {
    const Lines lines = ErrLines();
    const std::string prefix = "zelvok-jtag-cli: " + command + ": ";
    const auto first = std::find_if(lines.begin(), lines.end(), [&prefix](const std::string& l) {
      return l.rfind(prefix, 0) == 0;
    });
    return Lines(first, lines.end());
  }
  std::string File(const char* name, const Bytes& content) {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<long>(content.size()));
    return Path(name);
  }
  // Every port access the board on LPT1 saw.
  std::uint64_t PortAccesses() const {
    const sim::BoardCounters counters = boards.lpt1.Counters();
    return counters.data_writes + counters.status_reads;
  }

  testing_support::ScratchDir dir{"zelvok-cli-run"};
  FakeStop stop;
  sim::SimulatedPc pc;
  sim::SimBoards& boards = pc.boards;
  cli::StandardStreams streams;
  jtag::TickSource& ticks = pc.Ticks();
  cli::CliOptions options;
  CapturedStream out, err;
};

}  // namespace cli_testing
