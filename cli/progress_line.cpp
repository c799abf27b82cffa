#include "cli/progress_line.h"

#include <algorithm>

namespace cli {
namespace {

constexpr double kBytesPerKib = 1024.0;
constexpr std::uint64_t kPercent = 100;
constexpr std::uint64_t kSecondsPerMinute = 60;
constexpr std::size_t kLineRoom = 128;  // the longest line is about 70 characters

}  // namespace

std::string FormatProgress(std::uint64_t done, std::uint64_t total, double per_second,
                           ProgressUnit unit) {
  const bool blocks = unit == ProgressUnit::kBlocks;
  const std::uint64_t percent = total == 0 ? kPercent : std::min(done, total) * kPercent / total;
  char text[kLineRoom];
  int n =
      std::snprintf(text, sizeof text, "%llu of %llu %s (%llu%%)",
                    static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                    blocks ? "blocks" : "bytes", static_cast<unsigned long long>(percent));
  if (per_second > 0 && n > 0 && static_cast<std::size_t>(n) < sizeof text) {
    const std::uint64_t left_count = total > done ? total - done : 0;
    // Rounded up: "0:00 left" only once nothing is left.
    const auto left =
        static_cast<std::uint64_t>((static_cast<double>(left_count) + per_second - 1) / per_second);
    if (!blocks) {
      const int rate = std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                                     ", %.1f KiB/s", per_second / kBytesPerKib);
      if (rate > 0) n += rate;
    }
    if (n > 0 && static_cast<std::size_t>(n) < sizeof text)
      std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", %llu:%02llu left",
                    static_cast<unsigned long long>(left / kSecondsPerMinute),
                    static_cast<unsigned long long>(left % kSecondsPerMinute));
  }
  return text;
}

void ProgressLine::Start(std::uint64_t total, ProgressUnit unit) {
  Finish();
  total_ = total;
  unit_ = unit;
  done_ = origin_done_ = 0;
  started_ = pending_ = false;
}

void ProgressLine::Update(std::uint64_t done, double now_seconds) {
  done_ = done;
  now_seconds_ = now_seconds;
  if (!started_) {
    started_ = true;
    origin_done_ = done;
    origin_seconds_ = now_seconds;
    Draw();
    return;
  }
  pending_ = true;
  if (now_seconds - drawn_seconds_ >= kRedrawSeconds) Draw();
}

void ProgressLine::Finish() {
  if (pending_) Draw();
  if (drawn_) {
    std::fputc('\n', stream_);
    std::fflush(stream_);
  }
  drawn_ = pending_ = false;
  drawn_length_ = 0;
}

void ProgressLine::Draw() {
  const double seconds = now_seconds_ - origin_seconds_;
  const double rate = (seconds > 0 && done_ > origin_done_)
                          ? static_cast<double>(done_ - origin_done_) / seconds
                          : 0.0;
  std::string text = FormatProgress(done_, total_, rate, unit_);
  const std::size_t length = text.size();
  // Blanks over the tail of a longer line drawn before.
  if (length < drawn_length_) text.append(drawn_length_ - length, ' ');
  std::fputc('\r', stream_);
  std::fputs(text.c_str(), stream_);
  std::fflush(stream_);
  drawn_length_ = length;
  drawn_seconds_ = now_seconds_;
  drawn_ = true;
  pending_ = false;
}

}  // namespace cli
