// A user interface for tests: records what the commands showed and answers their questions
// from fields the test sets. Never blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jtag/tick_source.h"
#include "program/user_interface.h"

namespace testing_support {

class FakeUi : public program::UserInterface {
 public:
  // What the commands showed.
  std::vector<std::string> log;
  std::vector<std::string> errors;
  std::vector<std::string> error_details;    // the details each error box was given
  std::vector<std::string> system_errors;    // the reasons behind file failures
  std::vector<std::string> address_history;  // every value the display was set to
  std::vector<program::FileDialogDescription> save_dialogs, open_dialogs;
  int clears = 0;
  int events_processed = 0;

  // What the user chose.
  std::optional<std::string> save_choice;
  std::optional<std::string> open_choice;
  bool f1 = true, f2 = false, l1 = true, l2 = false;
  std::function<void()> on_events;  // runs inside ProcessPendingEvents
  // Asked at every safe point; true stops the command there.
  std::function<bool()> stop;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;        // (done, total), in order
  std::vector<std::pair<std::uint32_t, std::uint32_t>> erase_progress;  // (blocks, of), in order
  std::vector<std::string> temporary_files;  // every HoldTemporaryFile, "" when let go
  // Runs after each line is appended: a test's way to change the board at a given step.
  std::function<void(const std::string& line)> on_log;

  void AppendLog(const std::string& line) override {
    log.push_back(line);
    if (on_log) on_log(line);
  }
  void ClearLog() override {
    log.clear();
    ++clears;
  }
  void SetAddressDisplay(const std::string& text) override { address_history.push_back(text); }
  void ProcessPendingEvents() override {
    ++events_processed;
    if (on_events) on_events();
  }
  std::optional<std::string> ChooseSaveFile(const program::FileDialogDescription& dialog) override {
    save_dialogs.push_back(dialog);
    return save_choice;
  }
  std::optional<std::string> ChooseOpenFile(const program::FileDialogDescription& dialog) override {
    open_dialogs.push_back(dialog);
    return open_choice;
  }
  void ShowError(const std::string& message, const std::string& details) override {
    errors.push_back(message);
    error_details.push_back(details);
  }
  void ReportSystemError(const std::string& reason) override { system_errors.push_back(reason); }
  bool Capacity1MbChecked() override { return f1; }
  bool Capacity2MbChecked() override { return f2; }
  bool Lpt1Checked() override { return l1; }
  bool Lpt2Checked() override { return l2; }
  bool StopRequested() override { return stop && stop(); }
  void ReportProgress(std::uint64_t done, std::uint64_t total) override {
    progress.emplace_back(done, total);
  }
  void ReportEraseProgress(std::uint32_t done, std::uint32_t total) override {
    erase_progress.emplace_back(done, total);
  }
  void HoldTemporaryFile(const std::string& path) override { temporary_files.push_back(path); }
};

// A tick counter that advances by `step` on every read, and by the time asked on every sleep:
// DelayMs returns at once in tests.
class FakeTicks final : public jtag::TickSource {
 public:
  explicit FakeTicks(std::uint32_t start = 0, std::uint32_t step = 1) : now(start), step(step) {}
  std::uint32_t NowMs() override {
    const std::uint32_t value = now;
    now += step;
    return value;
  }
  void SleepMs(std::uint32_t ms) override { now += ms; }
  std::uint32_t now;
  std::uint32_t step;
};

}  // namespace testing_support
