#include <QFileDialog>
#include <QMessageBox>

#include "app/qt/dialogs.h"

namespace app {
namespace {

inline constexpr const char* kErrorCaption = "Error";

std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& request,
                                     QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilter(request.name_filter);
  dialog.setDirectory(request.directory);
  dialog.setDefaultSuffix(request.default_suffix);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.constFirst();
}

}  // namespace

void QtDialogs::ShowError(QWidget* parent, const QString& message, const QString& details) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kErrorCaption), message,
                  QMessageBox::Ok, parent);
  if (!details.isEmpty()) box.setDetailedText(details);
  box.exec();
}

std::optional<QString> QtDialogs::ChooseSaveFile(QWidget* parent,
                                                 const FileDialogRequest& request) {
  return RunFileDialog(parent, request, QFileDialog::AcceptSave);
}

std::optional<QString> QtDialogs::ChooseOpenFile(QWidget* parent,
                                                 const FileDialogRequest& request) {
  return RunFileDialog(parent, request, QFileDialog::AcceptOpen);
}

}  // namespace app
