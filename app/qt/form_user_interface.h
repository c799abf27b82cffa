// What the commands see of the window: the log pane Memo1, the address display Label1, the
// capacity and port buttons and the modal dialogs.
#pragma once

#include <QStringList>

#include "app/qt/dialogs.h"
#include "program/user_interface.h"

namespace app {

class TForm1;

class FormUserInterface final : public program::UserInterface {
 public:
  // Reads the form's controls at each call; `form` and `dialogs` must outlive this object.
  FormUserInterface(TForm1& form, Dialogs& dialogs) : form_(form), dialogs_(dialogs) {}

  // The log holds whole lines: an appended line, even an empty one, is a line of its own,
  // and the newest line is scrolled into view.
  void AppendLog(const std::string& line) override;
  void ClearLog() override;
  void SetAddressDisplay(const std::string& text) override;
  void ProcessPendingEvents() override;
  // A chosen name comes back in the file system's encoding, ready to open.
  std::optional<std::string> ChooseSaveFile(
      const program::FileDialogDescription& description) override;
  std::optional<std::string> ChooseOpenFile(
      const program::FileDialogDescription& description) override;
  // The dialog with `details` behind its "Show Details..." button.
  void ShowError(const std::string& message, const std::string& details) override;
  // On stderr, under the name of the program that runs the window: the log keeps its words.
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

  // Replaces the log with `lines`, shown from the top: the help text at start.
  void SetLines(const QStringList& lines);

 private:
  TForm1& form_;
  Dialogs& dialogs_;
  // An empty document and a log of one empty line look alike; this tells them apart.
  bool log_has_lines_ = false;
};

}  // namespace app
