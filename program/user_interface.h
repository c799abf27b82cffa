// The one small interface through which the commands talk to the user. The Qt window, the
// command-line front end and the tests each implement it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jtag/log_sink.h"

namespace program {

// A file dialog as the commands describe it; each front end renders it in its own form.
struct FileDialogDescription {
  struct Filter {
    std::string name;     // e.g. "BIN files (*.bin)"
    std::string pattern;  // e.g. "*.bin"
  };
  std::vector<Filter> filters;
  std::string initial_directory;
  std::string default_extension;  // without the dot
};

class UserInterface : public jtag::LogSink {
 public:
  // Removes every line of the log.
  virtual void ClearLog() = 0;
  // Sets the address display (Label1).
  virtual void SetAddressDisplay(const std::string& text) = 0;
  // Lets the front end handle what is pending (repaint, input) and returns.
  virtual void ProcessPendingEvents() = 0;
  // Modal file choices: the chosen name, or nothing when the user cancelled.
  virtual std::optional<std::string> ChooseSaveFile(const FileDialogDescription& dialog) = 0;
  virtual std::optional<std::string> ChooseOpenFile(const FileDialogDescription& dialog) = 0;
  // Modal error box with a single OK; returns when the user has closed it. `details`, when not
  // empty, are the system's reasons behind it (device, error, remedy), one per line, for a box
  // that can show them on request: a window started from a menu has no stderr.
  virtual void ShowError(const std::string& message, const std::string& details) = 0;
  // The system's reason behind a failure that the log reports in its own words, e.g.
  // "cannot write NAME: Permission denied". For the front end's diagnostics, not the log.
  virtual void ReportSystemError(const std::string& reason) = 0;
  // The choices as the buttons show them now: F1 / F2 (capacity), L1 / L2 (port).
  virtual bool Capacity1MbChecked() = 0;
  virtual bool Capacity2MbChecked() = 0;
  virtual bool Lpt1Checked() = 0;
  virtual bool Lpt2Checked() = 0;

  // Asked by the long commands at their safe points (between blocks of a read, between
  // pieces of a write): true makes the command stop there. The window never asks to stop.
  virtual bool StopRequested() = 0;
  // `done` of `total` bytes of the command's transfer are through.
  virtual void ReportProgress(std::uint64_t done, std::uint64_t total) = 0;
  // An erase by our own handler: `done` of the window's `total` erase blocks are erased. The
  // window shows no erase progress.
  virtual void ReportEraseProgress(std::uint32_t /*done*/, std::uint32_t /*total*/) {}
  // The command now holds the temporary file at `path` (empty: none any more), which must
  // not outlive the program if it ends at once.
  virtual void HoldTemporaryFile(const std::string& path) = 0;
};

}  // namespace program
