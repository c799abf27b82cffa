// The window's modal dialogs behind one small interface: the real program shows Qt's boxes,
// tests answer at once. Every call returns only when the user has closed the dialog.
#pragma once

#include <QString>
#include <optional>

#include "program/user_interface.h"

class QWidget;

namespace app {

// A file dialog as Qt takes it.
struct FileDialogRequest {
  QString name_filter;     // ";;"-separated, e.g. "BIN files (*.bin);;All files (*.*)"
  QString directory;       // where the dialog opens
  QString default_suffix;  // added to a name typed without one; no dot
  bool operator==(const FileDialogRequest&) const = default;
};

// The commands' dialog description in Qt's form. A filter whose name does not already show
// its pattern in parentheses gets it appended, since Qt reads the pattern from there.
FileDialogRequest RenderFileDialog(const program::FileDialogDescription& description);

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The error box: caption "Error", the error icon, the message and a single OK; `details`,
  // when not empty, behind a button that shows them.
  virtual void ShowError(QWidget* parent, const QString& message, const QString& details) = 0;
  // The chosen file's full name, or nothing when the user cancelled.
  virtual std::optional<QString> ChooseSaveFile(QWidget* parent,
                                                const FileDialogRequest& request) = 0;
  virtual std::optional<QString> ChooseOpenFile(QWidget* parent,
                                                const FileDialogRequest& request) = 0;
};

// Qt's own message box and file dialogs.
class QtDialogs final : public Dialogs {
 public:
  void ShowError(QWidget* parent, const QString& message, const QString& details) override;
  // Replaces an existing file without asking: the read overwrites its target by design.
  std::optional<QString> ChooseSaveFile(QWidget* parent, const FileDialogRequest& request) override;
  // Any name may be typed: the write command itself reports a file it cannot open.
  std::optional<QString> ChooseOpenFile(QWidget* parent, const FileDialogRequest& request) override;
};

}  // namespace app
