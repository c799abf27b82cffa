// The progress line of a long command on a terminal: bytes done of the total, the rate and
// the time left, redrawn in place with a carriage return.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace cli {

// What the line counts: a transfer's bytes, or the erase blocks of an erase.
enum class ProgressUnit : std::uint8_t { kBytes, kBlocks };

// One drawing of the line, without the carriage return. A rate of 0 or less is not known yet:
// the rate and the time left are then left out. Blocks show the time left, not their rate.
std::string FormatProgress(std::uint64_t done, std::uint64_t total, double per_second,
                           ProgressUnit unit = ProgressUnit::kBytes);

class ProgressLine {
 public:
  // Redraws no more often than this; the last value is drawn in any case by Finish.
  static constexpr double kRedrawSeconds = 0.1;

  explicit ProgressLine(std::FILE* stream) : stream_(stream) {}

  // A new command with `total` bytes (or blocks) to go; forgets what the last one showed.
  void Start(std::uint64_t total, ProgressUnit unit = ProgressUnit::kBytes);
  // `done` bytes at time `now_seconds` (any steady clock). The first update of a command is
  // the origin of its rate, so waits before the transfer do not count against it.
  void Update(std::uint64_t done, double now_seconds);
  // Draws a value not drawn yet and ends the line. Nothing when the command drew nothing.
  void Finish();

 private:
  void Draw();

  std::FILE* stream_;
  std::uint64_t total_ = 0;
  ProgressUnit unit_ = ProgressUnit::kBytes;
  std::uint64_t done_ = 0;
  std::uint64_t origin_done_ = 0;
  double origin_seconds_ = 0;
  double now_seconds_ = 0;
  double drawn_seconds_ = 0;
  bool started_ = false;  // an update came in this command
  bool drawn_ = false;    // the line is on the screen and not ended
  bool pending_ = false;  // the latest update is not on the screen
  std::size_t drawn_length_ = 0;
};

}  // namespace cli
