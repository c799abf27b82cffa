#include "app/qt/form_user_interface.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <cerrno>
#include <cstdio>

#include "app/qt/tform1.h"

namespace app {
namespace {

std::optional<std::string> ToFileName(const std::optional<QString>& chosen) {
  if (!chosen) return std::nullopt;
  return QFile::encodeName(*chosen).toStdString();
}

}  // namespace

void FormUserInterface::AppendLog(const std::string& line) {
  QTextCursor cursor(form_.Memo1->document());
  cursor.movePosition(QTextCursor::End);
  if (log_has_lines_) cursor.insertBlock();
  cursor.insertText(QString::fromStdString(line));
  log_has_lines_ = true;
  QScrollBar* bar = form_.Memo1->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void FormUserInterface::ClearLog() {
  form_.Memo1->clear();
  log_has_lines_ = false;
}

void FormUserInterface::SetLines(const QStringList& lines) {
  form_.Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  log_has_lines_ = !lines.isEmpty();
}

void FormUserInterface::SetAddressDisplay(const std::string& text) {
  form_.Label1->setText(QString::fromStdString(text));
}

void FormUserInterface::ProcessPendingEvents() {
  QCoreApplication::processEvents();
}

std::optional<std::string> FormUserInterface::ChooseSaveFile(
    const program::FileDialogDescription& description) {
  return ToFileName(dialogs_.ChooseSaveFile(&form_, RenderFileDialog(description)));
}

std::optional<std::string> FormUserInterface::ChooseOpenFile(
    const program::FileDialogDescription& description) {
  return ToFileName(dialogs_.ChooseOpenFile(&form_, RenderFileDialog(description)));
}

void FormUserInterface::ShowError(const std::string& message, const std::string& details) {
  dialogs_.ShowError(&form_, QString::fromStdString(message), QString::fromStdString(details));
}

void FormUserInterface::ReportSystemError(const std::string& reason) {
  // zelvok-jtag and zelvok-jtag-sim both run this window: each speaks under its own name.
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, reason.c_str());
}

bool FormUserInterface::Capacity1MbChecked() {
  return form_.F1->isChecked();
}
bool FormUserInterface::Capacity2MbChecked() {
  return form_.F2->isChecked();
}
bool FormUserInterface::Lpt1Checked() {
  return form_.L1->isChecked();
}
bool FormUserInterface::Lpt2Checked() {
  return form_.L2->isChecked();
}

}  // namespace app
