#include "cli/cli_user_interface.h"

#include <sys/stat.h>

#include <charconv>
#include <chrono>

namespace cli {
namespace {

constexpr int kHexBase = 16;  // the address display shows hex8

}  // namespace

CliUserInterface::CliUserInterface(const CliOptions& options, std::FILE* out, std::FILE* err,
                                   bool show_progress, Clock clock)
    : options_(options),
      out_(out),
      err_(err),
      show_progress_(show_progress),
      clock_(std::move(clock)),
      progress_(err) {}

double CliUserInterface::SteadySeconds() {
  using Seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void CliUserInterface::BeginCommand(const CommandCall& call) {
  file_.reset();
  if (!call.arguments.empty()) file_ = call.arguments.front();
  address_.reset();
  window_ = target::ReadCapacityChoice(*this);
  std::uint64_t total = 0;
  switch (call.command->progress) {
    case ProgressTotal::kNone:
      break;
    case ProgressTotal::kWindow:
      total = window_.FlashSize;
      break;
    case ProgressTotal::kFile: {
      struct stat seen {};
      if (file_ && ::stat(file_->c_str(), &seen) == 0)
        total = static_cast<std::uint64_t>(seen.st_size);
      break;
    }
  }
  progress_.Start(total);
}

void CliUserInterface::EndCommand() {
  progress_.Finish();
}

void CliUserInterface::AppendLog(const std::string& line) {
  // A log line between two progress redraws would land in the middle of the line.
  progress_.Finish();
  std::fputs(line.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void CliUserInterface::SetAddressDisplay(const std::string& text) {
  std::uint32_t address = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), address, kHexBase);
  if (error == std::errc() && end == text.data() + text.size()) address_ = address;
}

void CliUserInterface::ProcessPendingEvents() {
  if (!show_progress_ || !address_) return;
  // The display shows the address just past the bytes done.
  const std::uint32_t done = *address_ >= window_.FlashBase ? *address_ - window_.FlashBase : 0;
  progress_.Update(done, clock_());
  address_.reset();
}

std::optional<std::string> CliUserInterface::ChooseSaveFile(const target::FileDialogDescription&) {
  return file_;
}

std::optional<std::string> CliUserInterface::ChooseOpenFile(const target::FileDialogDescription&) {
  return file_;
}

void CliUserInterface::ShowError(const std::string& message) {
  progress_.Finish();
  std::fputs(message.c_str(), err_);
  std::fputc('\n', err_);
  std::fflush(err_);
}

void CliUserInterface::ReportSystemError(const std::string& reason) {
  progress_.Finish();
  std::fprintf(err_, "%s: %s\n", kProgramName, reason.c_str());
  std::fflush(err_);
}

}  // namespace cli
