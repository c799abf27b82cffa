// What the commands see of the Win32 window: the log pane Memo1, the address display Label1,
// the capacity and port buttons, the modal dialogs and the message pump.
#pragma once

#include <windows.h>

#include <string>

#include "program/user_interface.h"

namespace app {

class TForm1;

class FormUserInterface final : public program::UserInterface {
 public:
  // Reads the form's controls at each call; `form` must outlive this object.
  FormUserInterface(TForm1& form, const char* program_name)
      : form_(form), program_name_(program_name) {}

  // The log holds whole lines: an appended line, even an empty one, is a line of its own,
  // and the newest line is scrolled into view.
  void AppendLog(const std::string& line) override;
  void ClearLog() override;
  void SetAddressDisplay(const std::string& text) override;
  // Handles every message queued so far (paint, input, a close that then waits) and returns.
  void ProcessPendingEvents() override;
  // A chosen name comes back in UTF-8, as the file calls take it.
  std::optional<std::string> ChooseSaveFile(
      const program::FileDialogDescription& description) override;
  std::optional<std::string> ChooseOpenFile(
      const program::FileDialogDescription& description) override;
  // The task dialog with `details` behind its "Show Details..." button.
  void ShowError(const std::string& message, const std::string& details) override;
  // On stderr, under the program's name, where one is attached: the log keeps its words.
  void ReportSystemError(const std::string& reason) override;
  bool Capacity1MbChecked() override;
  bool Capacity2MbChecked() override;
  bool Lpt1Checked() override;
  bool Lpt2Checked() override;
  // The window runs every command to its end: closing it waits for the command.
  bool StopRequested() override { return false; }
  // Label1 shows how far a read or write came; there is no other progress display.
  void ReportProgress(std::uint64_t, std::uint64_t) override {}
  // Nothing ends the window in the middle of a command: the file is removed as it returns.
  void HoldTemporaryFile(const std::string&) override {}

  // Replaces the log with the help text, shown from the top.
  void ShowHelpText();

 private:
  // The window that owns a dialog: the form once it shows, else none (FormCreate's dialog).
  HWND DialogOwner() const;
  bool Checked(const char* name) const;

  TForm1& form_;
  const char* program_name_;
  // An empty log and a log of one empty line look alike; this tells them apart.
  bool log_has_lines_ = false;
};

}  // namespace app
