// The window's user interface on a terminal: the log on standard output, the dialogs' texts
// and every reason on standard error, the choices from the command line, the progress line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "cli/progress_line.h"
#include "cli/stop_source.h"
#include "program/user_interface.h"

namespace cli {

class CliUserInterface final : public program::UserInterface {
 public:
  // Seconds of a steady clock, for the progress line's rate.
  using Clock = std::function<double()>;

  // `out` takes the log, `err` the error dialogs, the reasons and, with show_progress, the
  // progress line. A stop is asked of `stop`. `options` and `stop` must outlive the interface.
  CliUserInterface(const CliOptions& options, std::FILE* out, std::FILE* err, bool show_progress,
                   Clock clock = SteadySeconds, StopSource& stop = NoStopSource());

  // Around each command: what the system reports in between is carried by the command's
  // outcome instead, so that a failed command has exactly one reason on stderr.
  void BeginCommand();
  // Ends the progress line, when one was drawn.
  void EndCommand();

  // "zelvok-jtag-cli: " and `text`, on a line of its own on `err`: a reason, always.
  void PrintReason(const std::string& text);
  // The same for what a success has to say (its result line, a note, a warning): nothing with
  // -q, which leaves a script only the failures.
  void PrintNote(const std::string& text);
  // Seconds of the interface's clock.
  double Now() { return clock_(); }
  // The signal that asked the program to stop, or 0.
  int StopSignal() { return stop_.StopSignal(); }

  // Each line as the window shows it, on a line of its own, flushed at once; nothing when the
  // options ask for quiet.
  void AppendLog(const std::string& line) override;
  // The terminal keeps what was printed: nothing to clear.
  void ClearLog() override {}
  // The progress line shows how far a command came; the address display has no place here.
  void SetAddressDisplay(const std::string&) override {}
  void ProcessPendingEvents() override {}
  // The command line has no dialogs: every command gets its file as an argument.
  std::optional<std::string> ChooseSaveFile(const program::FileDialogDescription&) override {
    return std::nullopt;
  }
  std::optional<std::string> ChooseOpenFile(const program::FileDialogDescription&) override {
    return std::nullopt;
  }
  // "zelvok-jtag-cli: " and the dialog's text on a line of its own on `err`; the details were
  // reported as system errors already.
  void ShowError(const std::string& message, const std::string& details) override;
  // Outside a command (start-up): "zelvok-jtag-cli: " and the reason on `err`.
  void ReportSystemError(const std::string& reason) override;
  bool Capacity1MbChecked() override { return options_.capacity == CapacityChoice::k1Mb; }
  bool Capacity2MbChecked() override { return options_.capacity == CapacityChoice::k2Mb; }
  bool Lpt1Checked() override { return options_.port == PortChoice::kLpt1; }
  bool Lpt2Checked() override { return options_.port == PortChoice::kLpt2; }
  bool StopRequested() override { return stop_.StopSignal() != 0; }
  // Redraws the progress line; a new total, or a count that went back, starts a new line.
  void ReportProgress(std::uint64_t done, std::uint64_t total) override;
  // The same line in erase blocks.
  void ReportEraseProgress(std::uint32_t done, std::uint32_t total) override;
  void HoldTemporaryFile(const std::string& path) override { stop_.HoldTemporaryFile(path); }
  // The port's lines for the forced end, while the program holds the port (null: not any more).
  void HoldPortLines(port::PortRegisters* registers, std::uint16_t data_register) {
    stop_.HoldPortLines(registers, data_register);
  }

  static double SteadySeconds();

 private:
  const CliOptions& options_;
  std::FILE* out_;
  std::FILE* err_;
  bool show_progress_;
  Clock clock_;
  StopSource& stop_;
  ProgressLine progress_;
  bool in_command_ = false;
  std::optional<std::uint64_t> total_;  // of the progress line drawn now
  ProgressUnit unit_ = ProgressUnit::kBytes;
  std::uint64_t done_ = 0;
  void Progress(std::uint64_t done, std::uint64_t total, ProgressUnit unit);
};

}  // namespace cli
