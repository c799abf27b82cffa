// The modal dialogs: the commands' file dialog description in Qt's form, and the real boxes
// as the user meets them (each is answered from inside its own loop).
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/qt/dialogs.h"
#include "tests/app/suites.h"

namespace app_tests {
namespace {

// Runs `answer` on the modal dialog that the next call opens, from inside that dialog's loop.
template <typename Dialog, typename Answer>
void WhenDialogOpens(Answer answer) {
  QTimer::singleShot(0, [answer] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      // Nothing to answer: close whatever is modal so that the test ends and fails.
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    answer(*dialog);
  });
}

program::FileDialogDescription ImageDialog() {
  program::FileDialogDescription description;
  description.filters = {{"BIN files (*.bin)", "*.bin"}, {"All files (*.*)", "*.*"}};
  description.initial_directory = "/opt/zelvok/";
  description.default_extension = "bin";
  return description;
}

}  // namespace

class DialogTest : public QObject {
  Q_OBJECT

 private slots:
  void FileDialogIsRenderedInQtForm_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QString>("rendered");
    // Qt on Linux matches "*.*" only against names with a dot: every file is "*".
    QTest::newRow("every file, named and matched as Qt does")
        << QStringList{"BIN files (*.bin)", "All files (*.*)"} << QStringList{"*.bin", "*.*"}
        << "BIN files (*.bin);;All files (*)";
    QTest::newRow("every file, named without its pattern")
        << QStringList{"Everything"} << QStringList{"*.*"} << "Everything (*)";
    QTest::newRow("a name without its pattern gets it")
        << QStringList{"Flash images"} << QStringList{"*.bin"} << "Flash images (*.bin)";
    QTest::newRow("no filter") << QStringList{} << QStringList{} << "";
  }
  void FileDialogIsRenderedInQtForm() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, patterns);
    QFETCH(QString, rendered);
    program::FileDialogDescription description = ImageDialog();
    description.filters.clear();
    for (qsizetype i = 0; i < names.size(); ++i)
      description.filters.push_back({names[i].toStdString(), patterns[i].toStdString()});
    const app::FileDialogRequest request = app::RenderFileDialog(description);
    QCOMPARE(request.name_filter, rendered);
    QCOMPARE(request.directory, QStringLiteral("/opt/zelvok/"));
    QCOMPARE(request.default_suffix, QStringLiteral("bin"));
  }

  void ErrorBoxHasCaptionErrorIconAndOnlyOk() {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    WhenDialogOpens<QMessageBox>([&](QMessageBox& box) {
      title = box.windowTitle();
      text = box.text();
      icon = box.icon();
      buttons = box.standardButtons();
      box.button(QMessageBox::Ok)->click();
    });
    app::QtDialogs().ShowError(nullptr, QStringLiteral("LPT Baglanamadi!...                  "),
                               QString());
    QCOMPARE(title, QStringLiteral("Error"));
    QCOMPARE(text, QStringLiteral("LPT Baglanamadi!...                  "));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  // A window started from a menu has no stderr: the reason travels with the box.
  void ErrorBoxKeepsItsTextAndShowsTheReasonAsItsDetails() {
    QString text, details;
    WhenDialogOpens<QMessageBox>([&](QMessageBox& box) {
      text = box.text();
      details = box.detailedText();
      box.button(QMessageBox::Ok)->click();
    });
    const QString reason = QStringLiteral(
        "cannot open /dev/parport0: Permission denied; permission missing: join the lp group");
    app::QtDialogs().ShowError(nullptr, QStringLiteral("parelel port tanimlanamadi kontrol et"),
                               reason);
    QCOMPARE(text, QStringLiteral("parelel port tanimlanamadi kontrol et"));
    QCOMPARE(details, reason);
  }

  void SaveDialogReplacesAnExistingFileWithoutAsking() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("old.bin"));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QStringList filters;
    QString suffix, directory;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    WhenDialogOpens<QFileDialog>([&](QFileDialog& dialog) {
      filters = dialog.nameFilters();
      suffix = dialog.defaultSuffix();
      directory = dialog.directory().absolutePath();
      mode = dialog.acceptMode();
      dialog.selectFile(existing);
      static_cast<QDialog&>(dialog).accept();  // as the dialog's own button does
    });
    app::FileDialogRequest request = app::RenderFileDialog(ImageDialog());
    request.directory = dir.path();
    const auto chosen = app::QtDialogs().ChooseSaveFile(nullptr, request);

    QCOMPARE(filters, (QStringList{"BIN files (*.bin)", "All files (*)"}));
    QCOMPARE(suffix, QStringLiteral("bin"));
    QCOMPARE(directory, QDir(dir.path()).absolutePath());
    QCOMPARE(mode, QFileDialog::AcceptSave);
    QVERIFY(chosen.has_value());
    QCOMPARE(*chosen, existing);
  }

  void OpenDialogTakesANameThatDoesNotExistYet() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    QFileDialog::AcceptMode mode = QFileDialog::AcceptSave;
    WhenDialogOpens<QFileDialog>([&](QFileDialog& dialog) {
      mode = dialog.acceptMode();
      dialog.selectFile(missing);
      static_cast<QDialog&>(dialog).accept();  // as the dialog's own button does
    });
    app::FileDialogRequest request = app::RenderFileDialog(ImageDialog());
    request.directory = dir.path();
    const auto chosen = app::QtDialogs().ChooseOpenFile(nullptr, request);
    QCOMPARE(mode, QFileDialog::AcceptOpen);
    QVERIFY(chosen.has_value());
    QCOMPARE(*chosen, missing);
  }

  void EveryFilePatternListsNamesWithoutADot() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"firmware", "dump.bin"}) {
      QFile file(dir.filePath(QString::fromLatin1(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString all =
        app::RenderFileDialog(ImageDialog()).name_filter.split(QStringLiteral(";;")).last();
    const QString pattern = all.section(QLatin1Char('('), 1).chopped(1);
    QCOMPARE(QDir(dir.path()).entryList(QStringList{pattern}, QDir::Files),
             (QStringList{"dump.bin", "firmware"}));
  }

  void CancelledFileDialogChoosesNothing() {
    WhenDialogOpens<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    QVERIFY(!app::QtDialogs().ChooseSaveFile(nullptr, app::RenderFileDialog(ImageDialog())));
  }
};

int RunDialogTests(int argc, char** argv) {
  DialogTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace app_tests

#include "dialogs_test.moc"
