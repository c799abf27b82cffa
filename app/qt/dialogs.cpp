#include "app/qt/dialogs.h"

#include <QStringList>

namespace app {
namespace {

inline constexpr const char* kFilterSeparator = ";;";  // between the filters of one dialog
// The Windows pattern for every file. Qt on Linux matches it only against names with a dot,
// so it becomes Qt's own pattern for every file.
inline constexpr const char* kEveryFileWindows = "*.*";
inline constexpr const char* kEveryFileQt = "*";

QString RenderFilter(const program::FileDialogDescription::Filter& filter) {
  QString name = QString::fromStdString(filter.name);
  QString pattern = QString::fromStdString(filter.pattern);
  const auto in_parentheses = [](const QString& p) {
    return QStringLiteral("(") + p + QStringLiteral(")");
  };
  if (pattern == QLatin1String(kEveryFileWindows)) {
    // Qt reads the pattern from the parentheses of the name: both must change.
    name.replace(in_parentheses(pattern), in_parentheses(QLatin1String(kEveryFileQt)));
    pattern = QLatin1String(kEveryFileQt);
  }
  const QString shown = in_parentheses(pattern);
  return name.contains(shown) ? name : name + QStringLiteral(" ") + shown;
}

}  // namespace

FileDialogRequest RenderFileDialog(const program::FileDialogDescription& description) {
  QStringList filters;
  for (const auto& filter : description.filters) filters.append(RenderFilter(filter));
  FileDialogRequest request;
  request.name_filter = filters.join(QString::fromLatin1(kFilterSeparator));
  request.directory = QString::fromStdString(description.initial_directory);
  request.default_suffix = QString::fromStdString(description.default_extension);
  return request;
}

}  // namespace app
