#include "cli/cli_user_interface.h"

#include <chrono>

namespace cli {

CliUserInterface::CliUserInterface(const CliOptions& options, std::FILE* out, std::FILE* err,
                                   bool show_progress, Clock clock, StopSource& stop)
    : options_(options),
      out_(out),
      err_(err),
      show_progress_(show_progress),
      clock_(std::move(clock)),
      stop_(stop),
      progress_(err) {}

double CliUserInterface::SteadySeconds() {
  using Seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void CliUserInterface::BeginCommand() {
  in_command_ = true;
  total_.reset();
  done_ = 0;
}

void CliUserInterface::EndCommand() {
  progress_.Finish();
  in_command_ = false;
}

void CliUserInterface::PrintReason(const std::string& text) {
  progress_.Finish();
  std::fprintf(err_, "%s: %s\n", kProgramName, text.c_str());
  std::fflush(err_);
}

void CliUserInterface::PrintNote(const std::string& text) {
  if (!options_.quiet) PrintReason(text);
}

void CliUserInterface::AppendLog(const std::string& line) {
  if (options_.quiet) return;
  // A log line between two progress redraws would land in the middle of the line.
  progress_.Finish();
  std::fputs(line.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void CliUserInterface::ReportProgress(std::uint64_t done, std::uint64_t total) {
  Progress(done, total, ProgressUnit::kBytes);
}

void CliUserInterface::ReportEraseProgress(std::uint32_t done, std::uint32_t total) {
  Progress(done, total, ProgressUnit::kBlocks);
}

void CliUserInterface::Progress(std::uint64_t done, std::uint64_t total, ProgressUnit unit) {
  if (!show_progress_) return;
  // A write's read-back counts from 0 again: a line of its own.
  if (!total_ || *total_ != total || done < done_ || unit != unit_) {
    progress_.Start(total, unit);
    total_ = total;
    unit_ = unit;
  }
  done_ = done;
  progress_.Update(done, clock_());
  if (done < total) return;
  // Complete: the command's result line follows it.
  progress_.Finish();
  total_.reset();
  done_ = 0;
}

void CliUserInterface::ShowError(const std::string& message, const std::string& /*details*/) {
  PrintReason(message);
}

void CliUserInterface::ReportSystemError(const std::string& reason) {
  if (in_command_) return;
  PrintReason(reason);
}

}  // namespace cli
