// The window's user interface on a terminal: the log on standard output, the dialogs' texts
// on standard error, the choices and the file names from the command line.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "cli/progress_line.h"
#include "target/choices.h"
#include "target/user_interface.h"

namespace cli {

class CliUserInterface final : public target::UserInterface {
 public:
  // Seconds of a steady clock, for the progress line's rate.
  using Clock = std::function<double()>;

  // `out` takes the log, `err` the error dialogs and, with show_progress, the progress line.
  // `options` must outlive the interface.
  CliUserInterface(const CliOptions& options, std::FILE* out, std::FILE* err, bool show_progress,
                   Clock clock = SteadySeconds);

  // Before each command: its file dialogs answer with its first argument, or are cancelled
  // when it has none.
  void BeginCommand(const CommandCall& call);
  // After each command: ends the progress line, when one was drawn.
  void EndCommand();

  // Each line as the window shows it, on a line of its own, flushed at once.
  void AppendLog(const std::string& line) override;
  // The terminal keeps what was printed: nothing to clear.
  void ClearLog() override {}
  // Only remembered; the progress line shows it at the next ProcessPendingEvents.
  void SetAddressDisplay(const std::string& text) override;
  // Redraws the progress line; there is nothing else to process.
  void ProcessPendingEvents() override;
  std::optional<std::string> ChooseSaveFile(const target::FileDialogDescription& dialog) override;
  std::optional<std::string> ChooseOpenFile(const target::FileDialogDescription& dialog) override;
  // The dialog's text on a line of its own on `err`.
  void ShowError(const std::string& message) override;
  // "zelvok-jtag-cli: " and the reason, on a line of its own on `err`.
  void ReportSystemError(const std::string& reason) override;
  bool Capacity1MbChecked() override { return options_.capacity == CapacityChoice::k1Mb; }
  bool Capacity2MbChecked() override { return options_.capacity == CapacityChoice::k2Mb; }
  bool Lpt1Checked() override { return options_.port == PortChoice::kLpt1; }
  bool Lpt2Checked() override { return options_.port == PortChoice::kLpt2; }

  static double SteadySeconds();

 private:
  const CliOptions& options_;
  std::FILE* out_;
  std::FILE* err_;
  bool show_progress_;
  Clock clock_;
  ProgressLine progress_;
  target::FlashWindow window_;
  std::optional<std::string> file_;
  std::optional<std::uint32_t> address_;  // shown since the last ProcessPendingEvents
};

}  // namespace cli
