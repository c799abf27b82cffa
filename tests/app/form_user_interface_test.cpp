// What the commands see of the window: whole log lines in Memo1, the address display, and
// the choices as the buttons show them at the moment they are asked.
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "app/qt/form_user_interface.h"
#include "tests/app/form_harness.h"
#include "tests/app/suites.h"

namespace app_tests {

class FormUserInterfaceTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<FormOnRecordingPort> board_;
  std::unique_ptr<app::FormUserInterface> ui_;

 private slots:
  void init() {
    board_ = std::make_unique<FormOnRecordingPort>();
    board_->window.form.show();
    ui_ = std::make_unique<app::FormUserInterface>(board_->window.form, board_->window.dialogs);
    ui_->SetLines(HelpText());
  }
  void cleanup() {
    ui_.reset();
    board_.reset();
  }

  // Steps: "clear", or a line to append.
  void LogKeepsWholeLines_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("lines go below the help text")
        << QStringList{"Init JTAG"} << HelpText() + QStringList{"Init JTAG"};
    QTest::newRow("a cleared log starts with the next line")
        << QStringList{"clear", "Init JTAG", "CPU OK"} << QStringList{"Init JTAG", "CPU OK"};
    QTest::newRow("an empty first line is a line of its own")
        << QStringList{"clear", "", "CPU OK"} << QStringList{"", "CPU OK"};
    QTest::newRow("blanks stay as they are")
        << QStringList{"clear", "Flash Yazildi  ", "  "} << QStringList{"Flash Yazildi  ", "  "};
  }
  void LogKeepsWholeLines() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, lines);
    for (const QString& step : steps) {
      if (step == QLatin1String("clear")) {
        ui_->ClearLog();
      } else {
        ui_->AppendLog(step.toStdString());
      }
    }
    QCOMPARE(LogLines(board_->window.form), lines);
  }

  void ClearedLogIsEmpty() {
    ui_->ClearLog();
    QVERIFY(board_->window.form.Memo1->toPlainText().isEmpty());
  }

  void NewestLineIsScrolledIntoView() {
    for (int i = 0; i < 40; ++i) ui_->AppendLog("ADR Okundu");
    const QScrollBar* bar = board_->window.form.Memo1->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
  }

  void AddressDisplayShowsTheText() {
    ui_->SetAddressDisplay("7FE00F00");
    QCOMPARE(board_->window.form.Label1->text(), QStringLiteral("7FE00F00"));
  }

  void ChoicesAreReadAsTheButtonsShowThemNow_data() {
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("mb1");
    QTest::addColumn<bool>("mb2");
    QTest::addColumn<bool>("lpt1");
    QTest::addColumn<bool>("lpt2");
    QTest::newRow("as the window opens") << "" << true << false << true << false;
    QTest::newRow("2 MB chosen") << "F2" << false << true << true << false;
    QTest::newRow("LPT2 chosen") << "L2" << true << false << false << true;
    QTest::newRow("2 MB, then 1 MB again") << "F2 F1" << true << false << true << false;
  }
  void ChoicesAreReadAsTheButtonsShowThemNow() {
    QFETCH(QString, clicked);
    QFETCH(bool, mb1);
    QFETCH(bool, mb2);
    QFETCH(bool, lpt1);
    QFETCH(bool, lpt2);
    for (const QString& name : clicked.split(QLatin1Char(' '), Qt::SkipEmptyParts))
      QTest::mouseClick(board_->window.form.findChild<QRadioButton*>(name), Qt::LeftButton);
    QCOMPARE(ui_->Capacity1MbChecked(), mb1);
    QCOMPARE(ui_->Capacity2MbChecked(), mb2);
    QCOMPARE(ui_->Lpt1Checked(), lpt1);
    QCOMPARE(ui_->Lpt2Checked(), lpt2);
  }
};

int RunFormUserInterfaceTests(int argc, char** argv) {
  FormUserInterfaceTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace app_tests

#include "form_user_interface_test.moc"
