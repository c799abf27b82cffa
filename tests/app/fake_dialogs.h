// Dialogs for window tests: answer at once from fields the test sets, and record what the
// window asked, including whether the window was already on screen.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/qt/dialogs.h"

namespace app_tests {

class FakeDialogs final : public app::Dialogs {
 public:
  struct Shown {
    QString message;
    bool parent_visible;
    QString details;
  };
  std::vector<Shown> errors;
  std::vector<app::FileDialogRequest> save_requests;
  std::vector<app::FileDialogRequest> open_requests;
  std::optional<QString> save_choice;  // nothing: the user cancels
  std::optional<QString> open_choice;

  void ShowError(QWidget* parent, const QString& message, const QString& details) override {
    errors.push_back({message, parent != nullptr && parent->isVisible(), details});
  }
  std::optional<QString> ChooseSaveFile(QWidget*, const app::FileDialogRequest& request) override {
    save_requests.push_back(request);
    return save_choice;
  }
  std::optional<QString> ChooseOpenFile(QWidget*, const app::FileDialogRequest& request) override {
    open_requests.push_back(request);
    return open_choice;
  }

  QStringList ErrorMessages() const {
    QStringList out;
    for (const auto& shown : errors) out.append(shown.message);
    return out;
  }
};

}  // namespace app_tests
