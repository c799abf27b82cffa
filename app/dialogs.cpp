#include "app/dialogs.h"

#include <QStringList>

namespace app {
namespace {

inline constexpr const char* kFilterSeparator = ";;";  // between the filters of one dialog

QString RenderFilter(const target::FileDialogDescription::Filter& filter) {
  const QString name = QString::fromStdString(filter.name);
  const QString pattern = QString::fromStdString(filter.pattern);
  const QString shown = QStringLiteral("(") + pattern + QStringLiteral(")");
  return name.contains(shown) ? name : name + QStringLiteral(" ") + shown;
}

}  // namespace

FileDialogRequest RenderFileDialog(const target::FileDialogDescription& description) {
  QStringList filters;
  for (const auto& filter : description.filters) filters.append(RenderFilter(filter));
  FileDialogRequest request;
  request.name_filter = filters.join(QString::fromLatin1(kFilterSeparator));
  request.directory = QString::fromStdString(description.initial_directory);
  request.default_suffix = QString::fromStdString(description.default_extension);
  return request;
}

}  // namespace app
